// One outline against tile boxes: reach, clipping and sub-tile bitmaps.
#include "WayGeometry.h"

#include <algorithm>
#include <limits>

namespace vellaro::mapwriter {

namespace {

Box empty_bounds()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, -inf, -inf};
}

void extend(Box &b, double lon, double lat)
{
    b.min_lon = std::min(b.min_lon, lon);
    b.max_lon = std::max(b.max_lon, lon);
    b.min_lat = std::min(b.min_lat, lat);
    b.max_lat = std::max(b.max_lat, lat);
}

// Every line string inside `g` (nested collections included), as blocks.
void collect_lines(const GeosContext &geos, const GEOSGeometry *g, std::vector<Block> &out,
                   std::vector<Box> &bounds)
{
    GEOSContextHandle_t h = geos.handle();
    const int type = GEOSGeomTypeId_r(h, g);
    if (type == GEOS_LINESTRING || type == GEOS_LINEARRING) {
        const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(h, g);
        unsigned int size = 0;
        if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &size))
            geos.fail("clipped outline could not be read");
        if (size < 2)
            return;
        Block block;
        block.reserve(2 * static_cast<std::size_t>(size));
        Box b = empty_bounds();
        for (unsigned int i = 0; i < size; ++i) {
            double x = 0;
            double y = 0;
            if (!GEOSCoordSeq_getXY_r(h, seq, i, &x, &y))
                geos.fail("clipped outline could not be read");
            block.push_back(to_microdegrees(y));
            block.push_back(to_microdegrees(x));
            extend(b, x, y);
        }
        out.push_back(std::move(block));
        bounds.push_back(b);
        return;
    }
    if (type == GEOS_MULTILINESTRING || type == GEOS_GEOMETRYCOLLECTION) {
        const int n = GEOSGetNumGeometries_r(h, g);
        for (int i = 0; i < n; ++i)
            collect_lines(geos, GEOSGetGeometryN_r(h, g, i), out, bounds);
    }
    // Points (where the outline only touches the box) carry nothing to draw.
}

bool geos_intersects(const GeosContext &geos, const Box &box, const GEOSGeometry *g)
{
    const GeomPtr b = box_geometry(geos, box);
    const char r = GEOSIntersects_r(geos.handle(), b.get(), g);
    if (r == 2)
        geos.fail("intersection test failed");
    return r == 1;
}

} // namespace

SubtileBoxes subtile_boxes(long long x, long long y, int zoom, int meters)
{
    SubtileBoxes boxes;
    int i = 0;
    for (long long sy = 4 * y; sy < 4 * y + 4; ++sy)
        for (long long sx = 4 * x; sx < 4 * x + 4; ++sx)
            boxes[i++] = enlarged_tile_box(sx, sy, zoom + 2, meters);
    return boxes;
}

GeomPtr box_geometry(const GeosContext &geos, const Box &box)
{
    GEOSGeometry *g = GEOSGeom_createRectangle_r(geos.handle(), box.min_lon, box.min_lat,
                                                 box.max_lon, box.max_lat);
    if (!g)
        geos.fail("tile box could not be made");
    return make_geom(geos, g);
}

void WayGeometry::assign(const std::int32_t *lat, const std::int32_t *lon, std::size_t n)
{
    lon_.clear();
    lat_.clear();
    line_.reset();
    bounds_ = empty_bounds();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && lat[i] == lat[i - 1] && lon[i] == lon[i - 1])
            continue;
        const double x = from_microdegrees(lon[i]);
        const double y = from_microdegrees(lat[i]);
        lon_.push_back(x);
        lat_.push_back(y);
        extend(bounds_, x, y);
    }
}

const GEOSGeometry *WayGeometry::line()
{
    if (line_)
        return line_.get();
    GEOSContextHandle_t h = geos_.handle();
    GEOSCoordSequence *seq = GEOSCoordSeq_copyFromArrays_r(
        h, lon_.data(), lat_.data(), nullptr, nullptr, static_cast<unsigned>(lon_.size()));
    if (!seq)
        geos_.fail("outline could not be made");
    GEOSGeometry *g = GEOSGeom_createLineString_r(h, seq); // takes the sequence
    if (!g)
        geos_.fail("outline could not be made");
    line_ = make_geom(geos_, g);
    return line_.get();
}

bool WayGeometry::intersects(const Box &box)
{
    // An outline fallen onto one point still reaches the tiles around it
    // (nothing of it is drawn there).
    if (lon_.empty() || !box.intersects(bounds_))
        return false;
    if (box.contains(bounds_))
        return true;
    return geos_intersects(geos_, box, line());
}

Block WayGeometry::whole_block() const
{
    Block block;
    block.reserve(2 * lon_.size());
    for (std::size_t i = 0; i < lon_.size(); ++i) {
        block.push_back(to_microdegrees(lat_[i]));
        block.push_back(to_microdegrees(lon_[i]));
    }
    return block;
}

WayGeometry::Clipped WayGeometry::clip(const Box &box, const SubtileBoxes &subtiles)
{
    Clipped out;
    if (degenerate())
        return out;
    if (!box.contains(bounds_))
        return clip_with_geos(box, subtiles);
    out.blocks.push_back(whole_block());
    out.bitmap = subtile_bitmap(subtiles, [&](const Box &sub) { return intersects(sub); });
    return out;
}

WayGeometry::Clipped WayGeometry::clip_with_geos(const Box &box, const SubtileBoxes &subtiles)
{
    Clipped out;
    const GeomPtr b = box_geometry(geos_, box);
    GEOSGeometry *cut = GEOSIntersection_r(geos_.handle(), b.get(), line());
    if (!cut)
        geos_.fail("outline could not be cut at the tile edge");
    const GeomPtr piece = make_geom(geos_, cut);
    std::vector<Box> bounds;
    collect_lines(geos_, piece.get(), out.blocks, bounds);
    if (out.blocks.empty())
        return out;
    out.bitmap = subtile_bitmap(subtiles, [&](const Box &sub) {
        bool undecided = false;
        for (const Box &pb : bounds) {
            if (sub.contains(pb))
                return true;
            undecided = undecided || sub.intersects(pb);
        }
        return undecided && geos_intersects(geos_, sub, piece.get());
    });
    return out;
}

} // namespace vellaro::mapwriter
