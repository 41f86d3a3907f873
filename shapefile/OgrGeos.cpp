// Geometry exchange between OGR, GEOS and packed shapes, 2D only.

#include "OgrGeos.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vellaro {

namespace {

// Callers use their pointer right after the null check without a return of their own, which holds
// only because ctx.fail never comes back.
[[noreturn]] void refuse(const GeosContext &ctx, const char *what)
{
    ctx.fail(what);
}

// Coordinates of a simple curve as a GEOS sequence.
CoordSeqPtr sequence_of(const GeosContext &ctx, OGRGeometryH curve, bool ring,
                        std::vector<double> &buf, std::size_t *rings_closed = nullptr)
{
    const int n = OGR_G_GetPointCount(curve);
    std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    // The two spare doubles leave room for a closing point and keep the buffer non-empty when the
    // curve has no points.
    buf.resize(2 * count + 2);
    // Both strides are 16 bytes with y starting one double later, so the buffer reads x0, y0, x1,
    // y1; the null z pointer drops heights.
    if (count > 0)
        OGR_G_GetPoints(curve, buf.data(), 2 * sizeof(double), buf.data() + 1, 2 * sizeof(double),
                        nullptr, 0);
    // An open ring gets its first point again at the end. With (0,0), (4,0), (4,3) the count is 3,
    // buf[0] and buf[1] differ from buf[4] and buf[5], so buf[6] and buf[7] take (0,0) and the
    // count becomes 4.
    if (ring && count > 0 && (buf[0] != buf[2 * count - 2] || buf[1] != buf[2 * count - 1])) {
        buf[2 * count] = buf[0];
        buf[2 * count + 1] = buf[1];
        ++count;
        if (rings_closed)
            ++*rings_closed;
    }
    // GEOS copies the numbers, so the caller may reuse the buffer for the next ring; the two zeros
    // say there is no z and no m.
    GEOSCoordSequence *seq = GEOSCoordSeq_copyFromBuffer_r(ctx.handle(), buf.data(),
                                                           static_cast<unsigned int>(count), 0, 0);
    if (!seq)
        refuse(ctx, "coordinates could not be copied");
    return CoordSeqPtr(seq, CoordSeqDeleter {ctx.handle()});
}

GeomPtr ring_of(const GeosContext &ctx, OGRGeometryH ring, std::vector<double> &buf,
                std::size_t *rings_closed)
{
    CoordSeqPtr seq = sequence_of(ctx, ring, true, buf, rings_closed);
    // GEOS takes over the sequence here, hence release(); freeing it again would be a double free.
    GEOSGeometry *g = GEOSGeom_createLinearRing_r(ctx.handle(), seq.release());
    if (!g)
        refuse(ctx, "ring could not be built");
    return make_geom(ctx, g);
}

GeomPtr polygon_of(const GeosContext &ctx, OGRGeometryH poly, std::vector<double> &buf,
                   std::size_t *rings_closed)
{
    const int rings = OGR_G_GetGeometryCount(poly);
    // Ring 0 is read as the shell below, so a polygon without rings has to leave here.
    if (rings <= 0 || OGR_G_IsEmpty(poly)) {
        GEOSGeometry *g = GEOSGeom_createEmptyPolygon_r(ctx.handle());
        if (!g)
            refuse(ctx, "empty polygon could not be built");
        return make_geom(ctx, g);
    }
    GeomPtr shell = ring_of(ctx, OGR_G_GetGeometryRef(poly, 0), buf, rings_closed);
    std::vector<GeomPtr> holes;
    holes.reserve(static_cast<std::size_t>(rings - 1));
    for (int i = 1; i < rings; ++i)
        holes.push_back(ring_of(ctx, OGR_G_GetGeometryRef(poly, i), buf, rings_closed));
    // Raw pointers are taken only once every ring exists, so an exception from ring_of still finds
    // all earlier rings owned. The reserve keeps push_back from throwing after a release().
    std::vector<GEOSGeometry *> raw;
    raw.reserve(holes.size());
    for (GeomPtr &h : holes)
        raw.push_back(h.release());
    // The shell and the holes pass to GEOS, while the pointer array itself stays with the vector.
    GEOSGeometry *g = GEOSGeom_createPolygon_r(ctx.handle(), shell.release(), raw.data(),
                                               static_cast<unsigned int>(raw.size()));
    if (!g)
        refuse(ctx, "polygon could not be built");
    return make_geom(ctx, g);
}

// Takes the types geos_from_ogr has no case for through ISO WKB and lets the GEOS reader decide
// whether it accepts them.
GeomPtr via_wkb(const GeosContext &ctx, OGRGeometryH g)
{
    // Flattening changes the geometry in place, so it is done on a clone and the caller's geometry
    // keeps its z and m.
    OgrGeometry flat(OGR_G_Clone(g));
    OGR_G_FlattenTo2D(flat.get());
    const int size = OGR_G_WkbSize(flat.get());
    std::vector<unsigned char> wkb(static_cast<std::size_t>(size > 0 ? size : 0));
    if (OGR_G_ExportToIsoWkb(flat.get(), wkbNDR, wkb.data()) != OGRERR_NONE)
        throw GeosError("geometry could not be exported from GDAL");
    std::unique_ptr<GEOSWKBReader, WkbReaderDeleter> reader(GEOSWKBReader_create_r(ctx.handle()),
                                                            WkbReaderDeleter {ctx.handle()});
    GEOSGeometry *out = GEOSWKBReader_read_r(ctx.handle(), reader.get(), wkb.data(), wkb.size());
    if (!out)
        refuse(ctx, "geometry could not be read");
    return make_geom(ctx, out);
}

// Packs what GEOS would build without asking it; false where GEOS might
// refuse or change something (a line of one point, a ring of one to three
// points, an empty ring in a polygon, a type of geometry not listed here).
bool pack_ogr(OGRGeometryH g, ShapeBuilder &out, std::vector<double> &buf,
              std::size_t &rings_closed)
{
    // Loads a curve into buf as x, y pairs and returns its point count, with the same spare room
    // for a closing point as sequence_of.
    const auto points_of = [&](OGRGeometryH curve) {
        const int n = OGR_G_GetPointCount(curve);
        const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
        buf.resize(2 * count + 2);
        if (count > 0)
            OGR_G_GetPoints(curve, buf.data(), 2 * sizeof(double), buf.data() + 1,
                            2 * sizeof(double), nullptr, 0);
        return count;
    };
    // Flattening the type code sends the z and m variants to the same cases as the plain 2D types.
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(g));
    switch (type) {
    case wkbPoint:
        if (OGR_G_IsEmpty(g)) {
            out.begin(GEOS_POINT, 0);
        } else {
            out.begin(GEOS_POINT, 1);
            double *xy = out.points(1);
            xy[0] = OGR_G_GetX(g, 0);
            xy[1] = OGR_G_GetY(g, 0);
        }
        return true;
    case wkbLineString: {
        const std::size_t n = points_of(g);
        // No points at all is fine and packs as an empty line; just the single point is left to
        // GEOS.
        if (n == 1)
            return false;
        out.begin(GEOS_LINESTRING, n);
        std::copy_n(buf.data(), 2 * n, out.points(n));
        return true;
    }
    case wkbPolygon: {
        const int rings = OGR_G_GetGeometryCount(g);
        if (rings <= 0 || OGR_G_IsEmpty(g)) {
            out.begin(GEOS_POLYGON, 0);
            return true;
        }
        // The ring count goes in first, so a refusal further down leaves a half-filled builder
        // that the caller must discard.
        out.begin(GEOS_POLYGON, static_cast<std::size_t>(rings));
        for (int r = 0; r < rings; ++r) {
            std::size_t n = points_of(OGR_G_GetGeometryRef(g, r));
            if (n > 0 && (buf[0] != buf[2 * n - 2] || buf[1] != buf[2 * n - 1])) {
                buf[2 * n] = buf[0];
                buf[2 * n + 1] = buf[1];
                ++n;
                ++rings_closed;
            }
            // Counted after closing: three open points have become four and pass, while a closed
            // ring of three points, or an empty one, does not.
            if (n < 4)
                return false;
            std::copy_n(buf.data(), 2 * n, out.ring(n));
        }
        return true;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection: {
        const int n = OGR_G_GetGeometryCount(g);
        const int geos_type = type == wkbMultiPoint ? GEOS_MULTIPOINT
            : type == wkbMultiLineString            ? GEOS_MULTILINESTRING
            : type == wkbMultiPolygon               ? GEOS_MULTIPOLYGON
                                                    : GEOS_GEOMETRYCOLLECTION;
        out.begin(geos_type, static_cast<std::size_t>(n > 0 ? n : 0));
        for (int i = 0; i < n; ++i) {
            // Parts share buf because each one has copied its points into the builder before the
            // next starts. One refused part refuses the whole collection.
            if (!pack_ogr(OGR_G_GetGeometryRef(g, i), out, buf, rings_closed))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

void put_u32(std::vector<unsigned char> &out, std::uint32_t v)
{
    // Shifting gives little-endian bytes whatever the machine's own order: 258 comes out as 2, 1,
    // 0, 0.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put_points(std::vector<unsigned char> &out, const double *xy, std::size_t n)
{
    const std::size_t at = out.size();
    out.resize(at + 16 * n);
    for (std::size_t i = 0; i < 2 * n; ++i) {
        std::uint64_t bits = 0;
        // The double is moved into an integer by memcpy, since shifts need its bit pattern and a
        // pointer cast would break aliasing rules.
        std::memcpy(&bits, &xy[i], sizeof bits);
        for (int b = 0; b < 8; ++b)
            out[at + 8 * i + static_cast<std::size_t>(b)]
                = static_cast<unsigned char>(bits >> (8 * b));
    }
}

// The little-endian WKB of the shape packed at p, as GEOS writes it; p moves
// past it. False for an empty point, which WKB has no plain form for.
bool put_wkb(std::vector<unsigned char> &out, const double *&p)
{
    // A packed shape starts with its type and a count, both stored as doubles. The count means
    // points for a line, rings for a polygon and parts for a collection; for a point it is 0 or 1.
    const int type = static_cast<int>(p[0]);
    const auto count = static_cast<std::size_t>(p[1]);
    p += 2;
    // The byte-order mark for little-endian. Every nested part repeats it, because each goes
    // through this function again.
    out.push_back(1);
    switch (type) {
    case GEOS_POINT:
        // At this point the mark is already in the output and p has moved, so after false both are
        // unusable.
        if (count == 0)
            return false;
        put_u32(out, 1);
        put_points(out, p, 1);
        p += 2;
        return true;
    // WKB has no ring type of its own, so a lone ring is written as a line string.
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        put_u32(out, 2);
        put_u32(out, static_cast<std::uint32_t>(count));
        put_points(out, p, count);
        p += 2 * count;
        return true;
    case GEOS_POLYGON:
        put_u32(out, 3);
        put_u32(out, static_cast<std::uint32_t>(count));
        for (std::size_t r = 0; r < count; ++r) {
            // Each ring is its point count followed by its pairs, which is why p advances by 1 + 2
            // * n: 9 doubles for a ring of 4 points.
            const auto n = static_cast<std::size_t>(p[0]);
            put_u32(out, static_cast<std::uint32_t>(n));
            put_points(out, p + 1, n);
            p += 1 + 2 * n;
        }
        return true;
    default:
        put_u32(out, static_cast<std::uint32_t>(type)); // the same numbers from multi-point on
        put_u32(out, static_cast<std::uint32_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            if (!put_wkb(out, p))
                return false;
        }
        return true;
    }
}

} // namespace

Shape shape_from_ogr(const GeosContext &ctx, OGRGeometryH g, std::vector<double> &scratch,
                     ShapeBuilder &builder, std::size_t *rings_closed)
{
    builder.clear();
    // Counted apart from the caller's total: if packing gives up halfway, geos_from_ogr goes over
    // the same rings again and they would be counted twice.
    std::size_t closed = 0;
    if (pack_ogr(g, builder, scratch, closed)) {
        if (rings_closed)
            *rings_closed += closed;
        return builder.finish();
    }
    // GEOS decides, and says why when it refuses.
    const GeomPtr built = geos_from_ogr(ctx, g, scratch, rings_closed);
    return Shape::from_geos(ctx, built.get());
}

GeomPtr geos_from_ogr(const GeosContext &ctx, OGRGeometryH g, std::vector<double> &buf,
                      std::size_t *rings_closed)
{
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(g));
    switch (type) {
    case wkbPoint: {
        GEOSGeometry *p = nullptr;
        if (OGR_G_IsEmpty(g)) {
            p = GEOSGeom_createEmptyPoint_r(ctx.handle());
        } else {
            p = GEOSGeom_createPointFromXY_r(ctx.handle(), OGR_G_GetX(g, 0), OGR_G_GetY(g, 0));
        }
        if (!p)
            refuse(ctx, "point could not be built");
        return make_geom(ctx, p);
    }
    case wkbLineString: {
        // Lines are never closed, so there is nothing to add to rings_closed.
        CoordSeqPtr seq = sequence_of(ctx, g, false, buf);
        GEOSGeometry *l = GEOSGeom_createLineString_r(ctx.handle(), seq.release());
        if (!l)
            refuse(ctx, "line could not be built");
        return make_geom(ctx, l);
    }
    case wkbPolygon:
        return polygon_of(ctx, g, buf, rings_closed);
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection: {
        const int n = OGR_G_GetGeometryCount(g);
        std::vector<GeomPtr> parts;
        parts.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
        // Recursion handles collections inside collections. The finished parts stay in their
        // owners, so a part that throws leaks none of them.
        for (int i = 0; i < n; ++i)
            parts.push_back(geos_from_ogr(ctx, OGR_G_GetGeometryRef(g, i), buf, rings_closed));
        std::vector<GEOSGeometry *> raw;
        raw.reserve(parts.size());
        for (GeomPtr &p : parts)
            raw.push_back(p.release());
        const int geos_type = type == wkbMultiPoint ? GEOS_MULTIPOINT
            : type == wkbMultiLineString            ? GEOS_MULTILINESTRING
            : type == wkbMultiPolygon               ? GEOS_MULTIPOLYGON
                                                    : GEOS_GEOMETRYCOLLECTION;
        // The collection takes over the parts but not the array that lists them.
        GEOSGeometry *c = GEOSGeom_createCollection_r(ctx.handle(), geos_type, raw.data(),
                                                      static_cast<unsigned int>(raw.size()));
        if (!c)
            refuse(ctx, "collection could not be built");
        return make_geom(ctx, c);
    }
    default:
        return via_wkb(ctx, g);
    }
}

OgrFromGeos::OgrFromGeos(const GeosContext &ctx)
    : ctx_(ctx)
    , writer_(GEOSWKBWriter_create_r(ctx.handle()))
{
    // A throw here skips the destructor, which is harmless since there is no writer to destroy.
    if (!writer_)
        ctx.fail("WKB writer could not be created");
    // Two output dimensions drop any z the GEOS geometry carries.
    GEOSWKBWriter_setOutputDimension_r(ctx.handle(), writer_, 2);
    GEOSWKBWriter_setByteOrder_r(ctx.handle(), writer_, GEOS_WKB_NDR);
}

OgrFromGeos::~OgrFromGeos()
{
    // Uses the context held by reference, so that context must outlive this object.
    GEOSWKBWriter_destroy_r(ctx_.handle(), writer_);
}

OgrGeometry OgrFromGeos::convert(const Shape &g)
{
    wkb_.clear();
    const double *p = g.packed().data();
    // A single empty point anywhere in the shape, even deep in a collection, sends the whole shape
    // through GEOS's own writer; the bytes gathered so far are abandoned and cleared by the next
    // call.
    if (!put_wkb(wkb_, p)) {
        const GeomPtr geos = g.to_geos(ctx_);
        return convert(geos.get());
    }
    OGRGeometryH out = nullptr;
    // OGR builds its own copy, so wkb_ can be reused. The null argument leaves the geometry
    // without a spatial reference.
    if (OGR_G_CreateFromWkbEx(wkb_.data(), nullptr, &out, wkb_.size()) != OGRERR_NONE || !out)
        throw GeosError("geometry could not be handed to GDAL");
    return OgrGeometry(out);
}

OgrGeometry OgrFromGeos::convert(const GEOSGeometry *g)
{
    std::size_t size = 0;
    unsigned char *wkb = GEOSWKBWriter_write_r(ctx_.handle(), writer_, g, &size);
    if (!wkb)
        ctx_.fail("geometry could not be written as WKB");
    OGRGeometryH out = nullptr;
    const OGRErr err = OGR_G_CreateFromWkbEx(wkb, nullptr, &out, size);
    // The buffer belongs to GEOS's allocator and is freed before the result is checked, so the
    // throw below cannot leak it.
    GEOSFree_r(ctx_.handle(), wkb);
    if (err != OGRERR_NONE || !out)
        throw GeosError("geometry could not be handed to GDAL");
    return OgrGeometry(out);
}

} // namespace vellaro
