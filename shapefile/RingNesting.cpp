// Outer rings and holes of a polygon record by the nesting of its rings.

#include "RingNesting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellaro {

namespace {

// Whether the point lies inside ring `ring`: 1 inside, 0 outside, -1 on it
// within the tolerance.
int point_in_ring(const Rings &g, int ring, double tx, double ty, double tolerance)
{
    bool inside = false;
    const auto first = static_cast<std::size_t>(g.start[static_cast<std::size_t>(ring)]);
    const auto n = static_cast<std::size_t>(g.count(ring));
    for (std::size_t e = 0; e < n; ++e) {
        const std::size_t at = first + e;
        const std::size_t next = first + (e + 1 < n ? e + 1 : 0);
        const double y0 = g.y[at];
        const double y1 = g.y[next];
        if ((y0 < ty && ty <= y1) || (y1 < ty && ty <= y0)) {
            const double x0 = g.x[at];
            const double x1 = g.x[next];
            const double d = (x0 - tx) + (ty - y0) / (y1 - y0) * (x1 - x0);
            if (std::fabs(d) <= tolerance * std::fabs(tx))
                return -1;
            if (d < 0)
                inside = !inside;
        }
    }
    return inside ? 1 : 0;
}

// Whether the point lies inside the other rings an odd number of times; -1
// when it lies on one of them, within the tolerance.
int inner_ring_test(const Rings &g, int ring, double tx, double ty, double tolerance)
{
    bool inner = false;
    for (int check = 0; check < g.parts(); ++check) {
        if (check == ring)
            continue;
        const int in = point_in_ring(g, check, tx, ty, tolerance);
        if (in < 0)
            return -1;
        inner = inner != (in == 1);
    }
    return inner ? 1 : 0;
}

// `test(tx, ty, tolerance)` at the middle of each edge of `ring` in turn
// until one is not in the grey zone (-1): a relaxed test first, the strict
// one only when every edge is in the grey zone. -1 when all are, both times.
template<class Test> int test_ring_edges(const Rings &g, int ring, const Test &test)
{
    const auto first = static_cast<std::size_t>(g.start[static_cast<std::size_t>(ring)]);
    const auto n = static_cast<std::size_t>(g.count(ring));
    for (const double tolerance : {1e-9, 0.0}) {
        for (std::size_t v = first; v + 1 < first + n; ++v) {
            const int in = test((g.x[v] + g.x[v + 1]) / 2, (g.y[v] + g.y[v + 1]) / 2, tolerance);
            if (in >= 0)
                return in;
        }
    }
    return -1;
}

// Twice the signed area of a ring: negative when it runs clockwise.
double signed_area2(const Rings &g, int ring)
{
    const auto first = static_cast<std::size_t>(g.start[static_cast<std::size_t>(ring)]);
    const auto last = first + static_cast<std::size_t>(g.count(ring)) - 1;
    double sum = g.x[first] * (g.y[first + 1] - g.y[last]);
    std::size_t v = first + 1;
    for (; v < last; ++v)
        sum += g.x[v] * (g.y[v + 1] - g.y[v - 1]);
    sum += g.x[v] * (g.y[first] - g.y[v - 1]);
    return sum;
}

// Calls f(xy, n) for every ring collect_rings keeps, in order; f may change the points.
template<class S, class F> void for_each_kept_ring(S &shape, const F &f)
{
    bool skipping = false;
    shape.for_each_polygon_ring([&](auto *xy, std::size_t n, std::size_t ring) {
        if (ring == 0)
            skipping = n == 0;
        if (!skipping && n > 0)
            f(xy, n);
    });
}

} // namespace

void collect_rings(const Shape &shape, Rings &g)
{
    g.clear();
    for_each_kept_ring(shape, [&](const double *xy, std::size_t n) {
        g.start.push_back(static_cast<int>(g.x.size()));
        for (std::size_t i = 0; i < n; ++i) {
            g.x.push_back(xy[2 * i]);
            g.y.push_back(xy[2 * i + 1]);
        }
    });
}

void rewind(Rings &g)
{
    for (int ring = 0; ring < g.parts(); ++ring) {
        const int n = g.count(ring);
        if (n < 2)
            continue;
        const int inner = test_ring_edges(g, ring, [&](double tx, double ty, double tolerance) {
            return inner_ring_test(g, ring, tx, ty, tolerance);
        });
        if (inner < 0)
            continue; // degenerate: left as it is
        const double sum = signed_area2(g, ring);
        if ((sum < 0.0 && inner) || (sum > 0.0 && !inner)) {
            const auto first = static_cast<std::size_t>(g.start[static_cast<std::size_t>(ring)]);
            const auto end = static_cast<std::ptrdiff_t>(first) + n;
            std::reverse(g.x.begin() + static_cast<std::ptrdiff_t>(first), g.x.begin() + end);
            std::reverse(g.y.begin() + static_cast<std::ptrdiff_t>(first), g.y.begin() + end);
        }
    }
}

void rewind(Shape &g)
{
    if (g.type() != GEOS_POLYGON && g.type() != GEOS_MULTIPOLYGON)
        return;
    Rings rings;
    collect_rings(g, rings);
    rewind(rings);
    std::size_t at = 0;
    for_each_kept_ring(g, [&](double *xy, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++at) {
            xy[2 * i] = rings.x[at];
            xy[2 * i + 1] = rings.y[at];
        }
    });
}

namespace {

struct Box
{
    double minx, miny, maxx, maxy;
    bool holds(const Box &o) const
    {
        return minx <= o.minx && miny <= o.miny && o.maxx <= maxx && o.maxy <= maxy;
    }
};

// The box of a ring; one that holds nothing and lies in nothing for an empty ring.
Box box_of(const Rings &g, int ring)
{
    if (g.count(ring) == 0) {
        const double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, -inf, -inf};
    }
    const auto first = static_cast<std::ptrdiff_t>(g.start[static_cast<std::size_t>(ring)]);
    const auto end = first + g.count(ring);
    const auto [xmin, xmax] = std::minmax_element(g.x.begin() + first, g.x.begin() + end);
    const auto [ymin, ymax] = std::minmax_element(g.y.begin() + first, g.y.begin() + end);
    return {*xmin, *ymin, *xmax, *ymax};
}

// Each ring of a record with the rings around it: how deep it lies and the
// ring just around it (-1 for none).
struct Nesting
{
    std::vector<int> depth;
    std::vector<int> around;
};

Nesting nesting_of(const Rings &g)
{
    const int parts = g.parts();
    std::vector<Box> boxes;
    boxes.reserve(static_cast<std::size_t>(parts));
    for (int r = 0; r < parts; ++r)
        boxes.push_back(box_of(g, r));
    Nesting out {std::vector<int>(static_cast<std::size_t>(parts), 0),
                 std::vector<int>(static_cast<std::size_t>(parts), -1)};
    std::vector<std::vector<int>> holders(static_cast<std::size_t>(parts));
    for (int r = 0; r < parts; ++r) {
        if (g.count(r) < 2)
            continue;
        for (int other = 0; other < parts; ++other) {
            if (other == r
                || !boxes[static_cast<std::size_t>(other)].holds(
                    boxes[static_cast<std::size_t>(r)]))
                continue;
            const int in = test_ring_edges(g, r, [&](double tx, double ty, double tolerance) {
                return point_in_ring(g, other, tx, ty, tolerance);
            });
            if (in == 1)
                holders[static_cast<std::size_t>(r)].push_back(other);
        }
        out.depth[static_cast<std::size_t>(r)]
            = static_cast<int>(holders[static_cast<std::size_t>(r)].size());
    }
    // The ring just around is the deepest of those around.
    for (int r = 0; r < parts; ++r) {
        for (const int h : holders[static_cast<std::size_t>(r)]) {
            int &around = out.around[static_cast<std::size_t>(r)];
            if (around < 0
                || out.depth[static_cast<std::size_t>(h)]
                    > out.depth[static_cast<std::size_t>(around)])
                around = h;
        }
    }
    return out;
}

// The polygons made of `rings` (each its outer ring, then its holes);
// `turned` grows by the rings turned against their place.
Shape assembled(const Rings &rings, const std::vector<std::vector<int>> &polygons,
                std::size_t &turned)
{
    ShapeBuilder out;
    if (polygons.size() > 1)
        out.begin(GEOS_MULTIPOLYGON, polygons.size());
    for (const std::vector<int> &polygon : polygons) {
        out.begin(GEOS_POLYGON, polygon.size());
        for (const int r : polygon) {
            const auto n = static_cast<std::size_t>(rings.count(r));
            const auto first = static_cast<std::size_t>(rings.start[static_cast<std::size_t>(r)]);
            double *xy = out.ring(n);
            for (std::size_t i = 0; i < n; ++i) {
                xy[2 * i] = rings.x[first + i];
                xy[2 * i + 1] = rings.y[first + i];
            }
            const double area = n >= 3 ? signed_area2(rings, r) : 0.0;
            if ((r == polygon.front() && area > 0) || (r != polygon.front() && area < 0))
                ++turned;
        }
    }
    return out.finish();
}

} // namespace

std::optional<Shape> nested_again(const Shape &g, std::size_t &turned)
{
    if (g.type() != GEOS_POLYGON && g.type() != GEOS_MULTIPOLYGON)
        return std::nullopt;
    // Most parcels are one ring: nothing to put together.
    std::size_t ring_count = 0;
    g.for_each_polygon_ring([&](const double *, std::size_t, std::size_t) { ++ring_count; });
    if (ring_count < 2)
        return std::nullopt;
    // Every ring with the ring that is its polygon's shell as the shape has it.
    Rings rings;
    std::vector<int> shell_of;
    int shell = -1;
    g.for_each_polygon_ring([&](const double *xy, std::size_t n, std::size_t index) {
        const int ring = rings.parts();
        if (index == 0)
            shell = ring;
        shell_of.push_back(shell);
        rings.start.push_back(static_cast<int>(rings.x.size()));
        for (std::size_t i = 0; i < n; ++i) {
            rings.x.push_back(xy[2 * i]);
            rings.y.push_back(xy[2 * i + 1]);
        }
    });
    const Nesting nest = nesting_of(rings);
    // A ring is a hole when it lies inside an odd number of rings, the one
    // just around it inside an even number (rings that cross are outer rings).
    const auto depth = [&](int r) { return nest.depth[static_cast<std::size_t>(r)]; };
    const auto outer = [&](int r) {
        const int around = nest.around[static_cast<std::size_t>(r)];
        return around < 0 || depth(r) % 2 == 0 || depth(around) % 2 == 1;
    };
    bool agree = true;
    for (int r = 0; r < rings.parts() && agree; ++r) {
        const int s = shell_of[static_cast<std::size_t>(r)];
        agree = s == r ? outer(r) : !outer(r) && nest.around[static_cast<std::size_t>(r)] == s;
    }
    if (agree)
        return std::nullopt;

    // Outer rings in the order read, each followed by its holes.
    std::vector<std::vector<int>> polygons;
    std::vector<int> polygon_of(static_cast<std::size_t>(rings.parts()), -1);
    for (int r = 0; r < rings.parts(); ++r) {
        if (outer(r)) {
            polygon_of[static_cast<std::size_t>(r)] = static_cast<int>(polygons.size());
            polygons.push_back({r});
        }
    }
    for (int r = 0; r < rings.parts(); ++r) {
        if (!outer(r))
            polygons[static_cast<std::size_t>(polygon_of[static_cast<std::size_t>(
                         nest.around[static_cast<std::size_t>(r)])])]
                .push_back(r);
    }
    return assembled(rings, polygons, turned);
}

bool ring_without_area(const double *xy, std::size_t n)
{
    // The first point apart from the first gives the line; a point off it by
    // more than a hair of the distances (coordinates keep millimetres) has area.
    std::size_t apart = 1;
    while (apart < n && xy[2 * apart] == xy[0] && xy[2 * apart + 1] == xy[1])
        ++apart;
    if (apart >= n)
        return true;
    const double dx = xy[2 * apart] - xy[0];
    const double dy = xy[2 * apart + 1] - xy[1];
    const double length = std::hypot(dx, dy);
    for (std::size_t i = apart + 1; i < n; ++i) {
        const double qx = xy[2 * i] - xy[0];
        const double qy = xy[2 * i + 1] - xy[1];
        if (std::fabs(dx * qy - dy * qx) > 1e-12 * length * std::hypot(qx, qy))
            return false;
    }
    return true;
}

std::optional<Shape> without_flat_rings(const Shape &g, std::size_t &dropped)
{
    if (g.type() != GEOS_POLYGON && g.type() != GEOS_MULTIPOLYGON)
        return std::nullopt;
    // Nearly every ring has an area: a look first, with nothing allocated.
    bool any_flat = false;
    g.for_each_polygon_ring([&](const double *xy, std::size_t n, std::size_t) {
        any_flat = any_flat || (n > 0 && ring_without_area(xy, n));
    });
    if (!any_flat)
        return std::nullopt;
    // The rings kept, polygon by polygon: pointers into g.
    struct Run
    {
        const double *xy;
        std::size_t n;
    };
    std::vector<std::vector<Run>> kept;
    std::optional<Run> first_flat;
    std::size_t flat = 0;
    bool shell_flat = false;
    g.for_each_polygon_ring([&](const double *xy, std::size_t n, std::size_t ring) {
        const bool no_area = n > 0 && ring_without_area(xy, n);
        if (ring == 0) {
            shell_flat = no_area;
            if (!no_area)
                kept.emplace_back();
        }
        if (no_area) {
            ++flat;
            if (!first_flat && ring == 0)
                first_flat = Run {xy, n};
        } else if (!shell_flat) {
            kept.back().push_back(Run {xy, n});
        }
    });
    if (flat == 0)
        return std::nullopt;
    dropped += flat;
    ShapeBuilder out;
    if (kept.empty()) {
        // The middle of a straight ring lies on it.
        double box[4]
            = {first_flat->xy[0], first_flat->xy[1], first_flat->xy[0], first_flat->xy[1]};
        for (std::size_t i = 1; i < first_flat->n; ++i) {
            box[0] = std::min(box[0], first_flat->xy[2 * i]);
            box[1] = std::min(box[1], first_flat->xy[2 * i + 1]);
            box[2] = std::max(box[2], first_flat->xy[2 * i]);
            box[3] = std::max(box[3], first_flat->xy[2 * i + 1]);
        }
        out.begin(GEOS_POLYGON, 1);
        double *xy = out.ring(4);
        for (std::size_t i = 0; i < 4; ++i) {
            xy[2 * i] = (box[0] + box[2]) / 2;
            xy[2 * i + 1] = (box[1] + box[3]) / 2;
        }
        return out.finish();
    }
    if (kept.size() > 1)
        out.begin(GEOS_MULTIPOLYGON, kept.size());
    for (const std::vector<Run> &polygon : kept) {
        out.begin(GEOS_POLYGON, polygon.size());
        for (const Run &r : polygon)
            std::copy_n(r.xy, 2 * r.n, out.ring(r.n));
    }
    return out.finish();
}

} // namespace vellaro
