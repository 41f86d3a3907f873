#pragma once
// Which labels a tile shows, by the rules the Mapsforge renderer applies when
// it draws labels into tiles: labels go in order of priority (ties in the
// order the map gives them), one that collides with a label already placed
// is dropped, and a label that reaches into a tile drawn earlier is drawn as
// that tile placed it, never placed anew.

#include "RenderTheme.h"

#include <QRectF>

#include <compare>
#include <map>
#include <string>
#include <vector>

namespace vellaro::mapview {

struct TileId
{
    int zoom = 0, x = 0, y = 0;
    // clang-tidy 14 takes the 0 of the comparison it writes for this for a null pointer.
    // NOLINTNEXTLINE(modernize-use-nullptr)
    friend auto operator<=>(const TileId &, const TileId &) = default;
};

struct Label
{
    std::string text;
    double x = 0, y = 0; // anchor, absolute pixels at the tile's zoom
    QRectF box; // the text's box, absolute pixels
    int priority = 0;
    bool always = false;
    const CaptionStyle *style = nullptr;
    int font_px = 0;
    int text_width = 0, text_height = 0;

    bool clashes_with(const Label &o) const;
};

// The absolute pixel box of a tile.
QRectF tile_box(const TileId &t);

// The labels placed so far, per drawn tile and neighbour. Not thread-safe:
// one book per sequence of tiles.
class LabelBook
{
public:
    // The labels tile `t` shows, given its own candidates; records them.
    std::vector<Label> place(const TileId &t, std::vector<Label> candidates);
    // A tile no longer shown (dropped from a cache): it no longer binds its neighbours.
    void forget(const TileId &t);
    void clear();

private:
    std::map<TileId, bool> drawn_;
    // Labels drawn on a tile that reach into a neighbour: [from][to].
    std::map<TileId, std::map<TileId, std::vector<Label>>> overlaps_;
};

// Labels in priority order without collisions (the first of two that collide stays).
std::vector<Label> collision_free(std::vector<Label> labels);

} // namespace vellaro::mapview
