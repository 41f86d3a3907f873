#pragma once
// A geometry packed into one array of numbers: how a table keeps its rows.

#include "GeosHandles.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vellaro {

struct Bounds
{
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

// `into` widened to hold `b`.
inline void merge_bounds(Bounds &into, const Bounds &b)
{
    into.minx = std::min(into.minx, b.minx);
    into.miny = std::min(into.miny, b.miny);
    into.maxx = std::max(into.maxx, b.maxx);
    into.maxy = std::max(into.maxy, b.maxy);
}
// The same; `into` takes `b` itself while it holds nothing.
inline void merge_bounds(std::optional<Bounds> &into, const Bounds &b)
{
    if (into)
        merge_bounds(*into, b);
    else
        into = b;
}

// One row's geometry, 2D, in a single allocation: a GEOS geometry of a parcel
// costs four to five times as much. The numbers are GEOS type ids, counts and
// (x, y) pairs:
//   point, line, ring:  type, n, x1, y1, ..., xn, yn     (a point has n 0 or 1)
//   polygon:            type, rings, then per ring: n, x1, y1, ..., xn, yn
//   multi, collection:  type, members, then each member in full
// A default Shape holds no geometry at all (a null shape, not an empty one).
class Shape
{
public:
    Shape() = default;
    explicit Shape(std::vector<double> packed)
        : data_(std::move(packed))
    {
    }

    // The packed copy of a GEOS geometry (x and y only); none for null.
    static Shape from_geos(const GeosContext &ctx, const GEOSGeometry *g);
    // The GEOS geometry again; null for none. Throws GeosError when GEOS
    // refuses it.
    GeomPtr to_geos(const GeosContext &ctx) const;

    explicit operator bool() const { return !data_.empty(); }
    // The GEOS type id; -1 for none.
    int type() const { return data_.empty() ? -1 : static_cast<int>(data_[0]); }
    // True for none and for a geometry without a single point.
    bool is_empty() const;
    // The envelope GEOS gives (a polygon's is its shell's); none for an empty shape.
    std::optional<Bounds> envelope() const;

    // Calls f(xy, n, kind) for every run of points in order: `xy` points at
    // n (x, y) pairs, `kind` is GEOS_POINT, GEOS_LINESTRING or GEOS_LINEARRING.
    template<class F> void for_each_run(F &&f)
    {
        if (!data_.empty())
            walk(data_.data(), [&](double *xy, std::size_t n, int kind, std::size_t) {
                f(xy, n, kind == GEOS_POLYGON ? GEOS_LINEARRING : kind);
            });
    }
    template<class F> void for_each_run(F &&f) const
    {
        if (!data_.empty())
            walk(data_.data(), [&](const double *xy, std::size_t n, int kind, std::size_t) {
                f(xy, n, kind == GEOS_POLYGON ? GEOS_LINEARRING : kind);
            });
    }

    // Calls f(xy, n, index) for every ring of every polygon in order, index
    // 0 for a shell and 1, 2, ... for its holes; f may change the points.
    template<class F> void for_each_polygon_ring(F &&f)
    {
        if (data_.empty())
            return;
        walk(data_.data(), [&](double *xy, std::size_t n, int kind, std::size_t ring) {
            if (kind == GEOS_POLYGON)
                f(xy, n, ring);
        });
    }
    template<class F> void for_each_polygon_ring(F &&f) const
    {
        if (data_.empty())
            return;
        walk(data_.data(), [&](const double *xy, std::size_t n, int kind, std::size_t ring) {
            if (kind == GEOS_POLYGON)
                f(xy, n, ring);
        });
    }

    const std::vector<double> &packed() const { return data_; }

private:
    // Calls f(xy, n, kind, ring) for every run; a polygon's rings come with
    // kind GEOS_POLYGON and their index.
    template<class T, class F> static T *walk(T *p, const F &f)
    {
        const int type = static_cast<int>(p[0]);
        const auto count = static_cast<std::size_t>(p[1]);
        p += 2;
        switch (type) {
        case GEOS_POINT:
        case GEOS_LINESTRING:
        case GEOS_LINEARRING:
            f(p, count, type, std::size_t {0});
            return p + 2 * count;
        case GEOS_POLYGON:
            for (std::size_t r = 0; r < count; ++r) {
                const auto n = static_cast<std::size_t>(p[0]);
                f(p + 1, n, GEOS_POLYGON, r);
                p += 1 + 2 * n;
            }
            return p;
        default:
            for (std::size_t i = 0; i < count; ++i)
                p = walk(p, f);
            return p;
        }
    }

    std::vector<double> data_;
};

// Convenience for tests and fixtures: a shape from WKT (empty text: none) and back.
Shape shape_from_wkt(const GeosContext &ctx, const std::string &wkt);
std::string shape_to_wkt(const GeosContext &ctx, const Shape &g, int precision = -1);

// Builds a Shape piece by piece; reused between shapes.
class ShapeBuilder
{
public:
    void clear() { buf_.clear(); }
    // A point, line or ring (`n` pairs follow), or a polygon (`n` rings
    // follow, each begun with ring()), a multi-geometry or a collection (`n`
    // members follow).
    void begin(int type, std::size_t n)
    {
        buf_.push_back(type);
        buf_.push_back(static_cast<double>(n));
    }
    // A polygon's ring of `n` pairs; returns where they go.
    double *ring(std::size_t n)
    {
        buf_.push_back(static_cast<double>(n));
        return points(n);
    }
    // Room for `n` pairs at the end; returns where they go.
    double *points(std::size_t n)
    {
        const std::size_t at = buf_.size();
        buf_.resize(at + 2 * n);
        return buf_.data() + at;
    }
    // The shape built so far, with no spare room.
    Shape finish() const { return Shape(std::vector<double>(buf_.begin(), buf_.end())); }

private:
    std::vector<double> buf_;
};

} // namespace vellaro
