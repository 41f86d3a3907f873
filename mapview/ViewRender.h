#pragma once
// A view of a map: the tiles that cover it drawn on worker threads, their
// labels placed tile by tile in a fixed order, put together into one picture
// with a scale bar; and the pixel arithmetic of a view.

#include "TileRenderer.h"

#include <QImage>

class QPainter;

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellaro::mapview {

struct ViewRequest
{
    int zoom = 16;
    double lat = 0, lon = 0; // centre
    int width = 1024, height = 1024;
};

// Absolute pixel of the view's top-left corner.
QPointF view_origin(const ViewRequest &v);
// Latitude and longitude under a pixel of the view.
std::pair<double, double> view_lat_lon(const ViewRequest &v, double px, double py);
// The tiles a view touches, column by column, each column top to bottom.
std::vector<TileId> view_tiles(const ViewRequest &v);

struct ViewPicture
{
    QImage image;
    std::vector<Label> labels; // every label drawn on the view's tiles
};

// Draws the view; `book` carries the placed labels between calls (panning).
ViewPicture render_view(const TileRenderer &renderer, const ViewRequest &v, LabelBook &book,
                        int threads);

// A bar of a round length (1, 2 or 5 times a power of ten metres) in the
// lower left corner of the view.
void draw_scale_bar(QPainter &p, const ViewRequest &v);

// The theme a map is drawn with: the program's parcel theme for maps of the
// cadastral style (cadastre=...) when the program has it, otherwise the
// Mapsforge default theme (the look the other styles have in apps).
const RenderTheme &theme_for(const MapSource &map);

// What a view is asked for; what is not given is settled by settle_view:
// the centre of the data, and zoom 16, or with `fit` the highest zoom up to
// 16 that shows all the data.
struct ViewWish
{
    std::optional<int> zoom;
    std::optional<std::pair<double, double>> centre;
    int width = 1024, height = 1024;
    bool fit = false;
};
ViewRequest settle_view(const MapSource &map, const ViewWish &w);

} // namespace vellaro::mapview
