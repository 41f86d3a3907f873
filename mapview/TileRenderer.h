#pragma once
// Draws one 256-pixel Mapsforge tile of a map with a render theme, the way the
// Mapsforge renderer draws it: the shapes by layer and theme level, then the
// labels a LabelBook places. Thread-safe: tiles may be drawn on several threads.

#include "LabelPlacement.h"
#include "MapSource.h"
#include "RenderTheme.h"

#include <QImage>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vellaro::mapview {

inline constexpr int kTileSize = 256;

class TileRenderer
{
public:
    TileRenderer(const MapSource &map, const RenderTheme &theme);

    struct Shapes
    {
        QImage image; // the tile without labels
        std::vector<Label> candidates; // the labels its points and ways ask for
    };
    Shapes draw_shapes(const TileId &tile) const;
    // Draws labels (absolute pixels) onto a tile's image.
    void draw_labels(QImage &image, const TileId &tile, const std::vector<Label> &labels) const;

    const MapSource &map() const { return map_; }
    const RenderTheme &theme() const { return theme_; }

private:
    struct Work;
    void add_points(const mapwriter::ReadTile &base, std::size_t n, Work &w) const;
    void add_way_block(const mapwriter::ReadTile &base, const mapwriter::ReadWay &way,
                       std::size_t block, Work &w) const;
    const std::vector<const Instruction *> &match(bool way, const mapwriter::TagIds &ids,
                                                  bool closed, int zoom) const;
    Label make_label(const CaptionStyle &s, std::string text, double x, double y) const;

    const MapSource &map_;
    const RenderTheme &theme_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::vector<const Instruction *>> matches_;
};

// The Qt font the Mapsforge AWT renderer takes for a caption of this size.
QFont caption_font(const CaptionStyle &s, int pixels);

} // namespace vellaro::mapview
