// Drawing a view of a map from its tiles.

#include "ViewRender.h"

#include "TileMath.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace vellaro::mapview {

namespace {

// Side of the whole square world in pixels: 256 at zoom 0, doubling with each level, so 16777216
// at zoom 16.
double map_pixels(int zoom)
{
    return double(kTileSize) * double(1LL << zoom);
}

} // namespace

QPointF view_origin(const ViewRequest &v)
{
    return QPointF(mapwriter::longitude_to_pixel_x(v.lon, v.zoom) - v.width / 2.0,
                   mapwriter::latitude_to_pixel_y(v.lat, v.zoom) - v.height / 2.0);
}

std::pair<double, double> view_lat_lon(const ViewRequest &v, double px, double py)
{
    const QPointF o = view_origin(v);
    const double size = map_pixels(v.zoom);
    // Pixel to fraction of the world, 0 to 1 from west to east and from north to south. The next
    // two lines undo the Mercator projection: y = 0.5 gives exp(0) = 1, atan(1) = pi/4, and 90 -
    // 90 = latitude 0.
    const double x = (o.x() + px) / size, y = (o.y() + py) / size;
    const double lon = 360.0 * (x - 0.5);
    const double lat = 90.0 - 360.0 * std::atan(std::exp((y - 0.5) * 2.0 * M_PI)) / M_PI;
    return {lat, lon};
}

std::vector<TileId> view_tiles(const ViewRequest &v)
{
    const QPointF o = view_origin(v);
    // Highest tile number at this zoom. Clamping to 0..last drops tiles past the world's edge; a
    // view wholly outside still gets the nearest edge tiles.
    const int last = (1 << v.zoom) - 1;
    const int x0 = std::clamp(int(std::floor(o.x() / kTileSize)), 0, last);
    const int y0 = std::clamp(int(std::floor(o.y() / kTileSize)), 0, last);
    // The view's last pixel is origin + width - 1. With origin 256 and width 1024 that is 1279,
    // tile 4; without the -1 it would be 1280 and add a fifth column the view never shows.
    const int x1 = std::clamp(int(std::floor((o.x() + v.width - 1) / kTileSize)), 0, last);
    const int y1 = std::clamp(int(std::floor((o.y() + v.height - 1) / kTileSize)), 0, last);
    std::vector<TileId> out;
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y)
            out.push_back({v.zoom, x, y});
    }
    return out;
}

// Works in two phases: shapes are drawn in parallel, then labels are placed and tiles painted on
// the calling thread alone, because each placement goes through the shared `book`.
ViewPicture render_view(const TileRenderer &renderer, const ViewRequest &v, LabelBook &book,
                        int threads)
{
    const std::vector<TileId> tiles = view_tiles(v);
    std::vector<TileRenderer::Shapes> drawn(tiles.size());
    std::atomic<std::size_t> next {0};
    const auto work = [&] {
        // The atomic counter hands each index to one thread, and `drawn` has its full size
        // beforehand, so the workers write to separate elements without a lock.
        for (std::size_t i; (i = next++) < tiles.size();)
            drawn[i] = renderer.draw_shapes(tiles[i]);
    };
    std::vector<std::jthread> pool;
    // Starts one thread fewer than asked, as the caller works too. With `threads` at 1, 0 or
    // below, the caller draws everything.
    for (int t = 1; t < std::max(threads, 1); ++t)
        pool.emplace_back(work);
    work();
    // Destroying the jthreads joins them. This has to come before the loop below, which reads and
    // moves what they drew.
    pool.clear();
    ViewPicture out;
    out.image = QImage(v.width, v.height, QImage::Format_ARGB32_Premultiplied);
    // Where the view reaches past the world no tile is painted, and this colour stays.
    out.image.fill(renderer.theme().background_outside());
    QPainter p(&out.image);
    const QPointF o = view_origin(v);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Goes in view_tiles order, not in the order the threads finished, so thread timing has no
        // say in which labels win a place.
        std::vector<Label> labels = book.place(tiles[i], std::move(drawn[i].candidates));
        renderer.draw_labels(drawn[i].image, tiles[i], labels);
        out.labels.insert(out.labels.end(), labels.begin(), labels.end());
        // A tile's absolute corner less the view's origin: tile 3 starts at 768, so with the
        // origin at 700 it lands at 68. Tiles left of or above the origin get negative positions
        // and are cut by the image.
        p.drawImage(
            QPointF(tiles[i].x * double(kTileSize) - o.x(), tiles[i].y * double(kTileSize) - o.y()),
            drawn[i].image);
    }
    return out;
}

void draw_scale_bar(QPainter &p, const ViewRequest &v)
{
    const double lat = view_lat_lon(v, v.width / 2.0, v.height / 2.0).first;
    // Mercator stretches the map by 1 / cos(latitude), so a pixel covers less ground away from the
    // equator, half as much at 60 degrees. The bar holds for the latitude of the view's centre.
    const double metres_per_pixel
        = 40075016.686 * std::cos(lat * M_PI / 180.0) / map_pixels(v.zoom);
    // The bar may take 120 pixels or a third of the width, whichever is less. At 2 m per pixel and
    // width 1024, target is 240 m: the power of ten is 100, 500 is too long, 200 fits, and the bar
    // is 100 pixels.
    const double target = metres_per_pixel * std::min(120, v.width / 3);
    double length = std::pow(10.0, std::floor(std::log10(target)));
    // The larger factor comes first, so the longest round length that fits wins; if neither fits,
    // the plain power of ten stays.
    for (double f : {5.0, 2.0}) {
        if (length * f <= target) {
            length *= f;
            break;
        }
    }
    const int px = static_cast<int>(std::lround(length / metres_per_pixel));
    const QString text = length >= 1000 ? QStringLiteral("%1 km").arg(length / 1000)
                                        : QStringLiteral("%1 m").arg(length);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const int x = 12, y = v.height - 14;
    p.fillRect(QRect(x - 6, y - 24, px + 12, 32), QColor(255, 255, 255, 200));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(x, y, x + px, y);
    p.drawLine(x, y - 6, x, y);
    p.drawLine(x + px, y - 6, x + px, y);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(QRect(x, y - 22, px, 16), Qt::AlignCenter, text);
    p.restore();
}

const RenderTheme &theme_for(const MapSource &map)
{
    const auto cadastral = [](const std::vector<std::string> &tags) {
        // rfind from position 0 can match only at the start, so this is a prefix test on the key,
        // whatever the value.
        return std::any_of(tags.begin(), tags.end(),
                           [](const std::string &t) { return t.rfind("cadastre=", 0) == 0; });
    };
    const RenderTheme *shipped = RenderTheme::shipped();
    if (shipped && (cadastral(map.header().way_tags) || cadastral(map.header().poi_tags)))
        return *shipped;
    return RenderTheme::mapsforge_default();
}

ViewRequest settle_view(const MapSource &map, const ViewWish &w)
{
    ViewRequest v;
    v.width = w.width;
    v.height = w.height;
    const mapwriter::Box data = map.data_box();
    // The start for both cases: 16, or the map's lowest zoom if that is higher.
    int zoom = std::max(16, map.min_zoom());
    if (w.fit) {
        // Zoom 16 and out, while the data is wider or taller than the view.
        const auto fits = [&](int z) {
            // Pixel y grows southward, so the height is the southern edge less the northern. The
            // factor 0.9 leaves a rim around the data.
            return mapwriter::longitude_to_pixel_x(data.max_lon, z)
                    - mapwriter::longitude_to_pixel_x(data.min_lon, z)
                <= 0.9 * v.width
                && mapwriter::latitude_to_pixel_y(data.min_lat, z)
                    - mapwriter::latitude_to_pixel_y(data.max_lat, z)
                <= 0.9 * v.height;
        };
        // Each step out halves the data's pixel extent. The loop ends at the map's lowest zoom
        // even if the data still does not fit.
        while (zoom > map.min_zoom() && !fits(zoom))
            --zoom;
    }
    // A zoom asked for wins over the one found by `fit`, and either is held to the map's range: 16
    // becomes 14 on a map that ends at 14.
    v.zoom = std::clamp(w.zoom.value_or(zoom), map.min_zoom(), map.max_zoom());
    if (w.centre) {
        v.lat = w.centre->first;
        v.lon = w.centre->second;
    } else {
        v.lat = (data.min_lat + data.max_lat) / 2;
        v.lon = (data.min_lon + data.max_lon) / 2;
    }
    return v;
}

} // namespace vellaro::mapview
