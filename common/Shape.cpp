// Packing GEOS geometries into Shapes and back.
#include "Shape.h"

#include <algorithm>

namespace vellaro {

namespace {

// A point, line or ring; a polygon's ring (`type` GEOS_LINEARRING with
// `in_polygon`) goes without a type of its own.
void pack_sequence(const GeosContext &ctx, const GEOSGeometry *g, int type, ShapeBuilder &out,
                   bool in_polygon = false)
{
    GEOSContextHandle_t h = ctx.handle();
    const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(h, g);
    unsigned int size = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &size))
        ctx.fail("coordinates could not be read");
    double *xy = nullptr;
    if (in_polygon) {
        xy = out.ring(size);
    } else {
        out.begin(type, size);
        xy = out.points(size);
    }
    if (size > 0 && !GEOSCoordSeq_copyToBuffer_r(h, seq, xy, 0, 0))
        ctx.fail("coordinates could not be copied");
}

void pack(const GeosContext &ctx, const GEOSGeometry *g, ShapeBuilder &out)
{
    GEOSContextHandle_t h = ctx.handle();
    const int type = GEOSGeomTypeId_r(h, g);
    switch (type) {
    case GEOS_POINT:
        if (GEOSisEmpty_r(h, g) == 1) {
            out.begin(GEOS_POINT, 0);
            return;
        }
        pack_sequence(ctx, g, type, out);
        return;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        pack_sequence(ctx, g, type, out);
        return;
    case GEOS_POLYGON: {
        if (GEOSisEmpty_r(h, g) == 1) {
            out.begin(GEOS_POLYGON, 0);
            return;
        }
        const int holes = GEOSGetNumInteriorRings_r(h, g);
        if (holes < 0)
            ctx.fail("rings could not be counted");
        out.begin(GEOS_POLYGON, static_cast<std::size_t>(holes) + 1);
        pack_sequence(ctx, GEOSGetExteriorRing_r(h, g), GEOS_LINEARRING, out, true);
        for (int i = 0; i < holes; ++i)
            pack_sequence(ctx, GEOSGetInteriorRingN_r(h, g, i), GEOS_LINEARRING, out, true);
        return;
    }
    default: {
        const int n = GEOSGetNumGeometries_r(h, g);
        if (n < 0)
            ctx.fail("members could not be counted");
        out.begin(type, static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            pack(ctx, GEOSGetGeometryN_r(h, g, i), out);
        return;
    }
    }
}

CoordSeqPtr sequence(const GeosContext &ctx, const double *xy, std::size_t n)
{
    GEOSCoordSequence *seq
        = GEOSCoordSeq_copyFromBuffer_r(ctx.handle(), xy, static_cast<unsigned int>(n), 0, 0);
    if (!seq)
        ctx.fail("coordinates could not be stored");
    return CoordSeqPtr(seq, CoordSeqDeleter {ctx.handle()});
}

GeomPtr checked(const GeosContext &ctx, GEOSGeometry *g, const char *what)
{
    if (!g)
        ctx.fail(what);
    return make_geom(ctx, g);
}

GeomPtr ring_of(const GeosContext &ctx, const double *xy, std::size_t n)
{
    return checked(ctx, GEOSGeom_createLinearRing_r(ctx.handle(), sequence(ctx, xy, n).release()),
                   "ring could not be built");
}

// The geometry packed at p; p moves past it.
GeomPtr unpack(const GeosContext &ctx, const double *&p)
{
    GEOSContextHandle_t h = ctx.handle();
    const int type = static_cast<int>(p[0]);
    const auto count = static_cast<std::size_t>(p[1]);
    p += 2;
    switch (type) {
    case GEOS_POINT: {
        GEOSGeometry *g = count == 0 ? GEOSGeom_createEmptyPoint_r(h)
                                     : GEOSGeom_createPointFromXY_r(h, p[0], p[1]);
        p += 2 * count;
        return checked(ctx, g, "point could not be built");
    }
    case GEOS_LINESTRING: {
        CoordSeqPtr seq = sequence(ctx, p, count);
        p += 2 * count;
        return checked(ctx, GEOSGeom_createLineString_r(h, seq.release()),
                       "line could not be built");
    }
    case GEOS_LINEARRING: {
        GeomPtr ring = ring_of(ctx, p, count);
        p += 2 * count;
        return ring;
    }
    case GEOS_POLYGON: {
        if (count == 0)
            return checked(ctx, GEOSGeom_createEmptyPolygon_r(h),
                           "empty polygon could not be built");
        std::vector<GeomPtr> rings;
        rings.reserve(count);
        for (std::size_t r = 0; r < count; ++r) {
            const auto n = static_cast<std::size_t>(p[0]);
            rings.push_back(ring_of(ctx, p + 1, n));
            p += 1 + 2 * n;
        }
        std::vector<GEOSGeometry *> holes;
        holes.reserve(count - 1);
        for (std::size_t r = 1; r < count; ++r)
            holes.push_back(rings[r].get());
        GEOSGeometry *g = GEOSGeom_createPolygon_r(h, rings[0].get(), holes.data(),
                                                   static_cast<unsigned int>(holes.size()));
        if (!g)
            ctx.fail("polygon could not be built");
        for (GeomPtr &r : rings)
            static_cast<void>(r.release()); // the polygon owns them now
        return make_geom(ctx, g);
    }
    default: {
        std::vector<GeomPtr> members;
        members.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            members.push_back(unpack(ctx, p));
        std::vector<GEOSGeometry *> raw;
        raw.reserve(count);
        for (GeomPtr &m : members)
            raw.push_back(m.get());
        GEOSGeometry *g = count == 0
            ? GEOSGeom_createEmptyCollection_r(h, type)
            : GEOSGeom_createCollection_r(h, type, raw.data(), static_cast<unsigned int>(count));
        if (!g)
            ctx.fail("collection could not be built");
        for (GeomPtr &m : members)
            static_cast<void>(m.release());
        return make_geom(ctx, g);
    }
    }
}

void widen(std::optional<Bounds> &b, const double *xy, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const double x = xy[2 * i];
        const double y = xy[2 * i + 1];
        merge_bounds(b, Bounds {x, y, x, y});
    }
}

} // namespace

Shape Shape::from_geos(const GeosContext &ctx, const GEOSGeometry *g)
{
    if (!g)
        return {};
    ShapeBuilder b;
    pack(ctx, g, b);
    return b.finish();
}

GeomPtr Shape::to_geos(const GeosContext &ctx) const
{
    if (data_.empty())
        return make_geom(ctx, nullptr);
    const double *p = data_.data();
    return unpack(ctx, p);
}

bool Shape::is_empty() const
{
    bool empty = true;
    for_each_run([&](const double *, std::size_t n, int) { empty = empty && n == 0; });
    return empty;
}

std::optional<Bounds> Shape::envelope() const
{
    std::optional<Bounds> b;
    if (data_.empty())
        return b;
    walk(data_.data(), [&b](const double *xy, std::size_t n, int kind, std::size_t ring) {
        if (kind != GEOS_POLYGON || ring == 0) // holes lie inside the shell, as GEOS takes it
            widen(b, xy, n);
    });
    return b;
}

Shape shape_from_wkt(const GeosContext &ctx, const std::string &wkt)
{
    if (wkt.empty())
        return {};
    const GeomPtr g = geom_from_wkt(ctx, wkt);
    return Shape::from_geos(ctx, g.get());
}

std::string shape_to_wkt(const GeosContext &ctx, const Shape &g, int precision)
{
    const GeomPtr geos = g.to_geos(ctx);
    return geos ? geom_to_wkt(ctx, geos.get(), precision) : std::string();
}

} // namespace vellaro
