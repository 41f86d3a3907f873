#pragma once
// Which rings of a polygon record are outer rings and which are holes: by
// their nesting, the one rule this program's shapefile reader and writers
// follow (a shapefile stores outer rings clockwise and holes counter-clockwise).

#include "Shape.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vellaro {

// The rings of one record: x and y apart, with the start of each ring.
struct Rings
{
    std::vector<double> x;
    std::vector<double> y;
    std::vector<int> start;

    void clear()
    {
        x.clear();
        y.clear();
        start.clear();
    }
    int parts() const { return static_cast<int>(start.size()); }
    int count(int part) const
    {
        const auto p = static_cast<std::size_t>(part);
        const int end = p + 1 < start.size() ? start[p + 1] : static_cast<int>(x.size());
        return end - start[p];
    }
};

// The rings a shape gives a record: polygons whose shell is empty and empty
// rings are left out.
void collect_rings(const Shape &shape, Rings &g);

// Turns every ring the way a shapefile stores it: a ring inside an odd number
// of the record's other rings is a hole and goes counter-clockwise, the
// others clockwise (as GDAL's driver turns them).
void rewind(Rings &g);

// The same for the polygons of a shape, all its rings taken as one record, as
// a shapefile written from it holds them; other shapes are left as they are.
void rewind(Shape &g);

// A polygon or multipolygon put together again by the nesting of its rings
// when its polygons disagree with it (an outer ring turned counter-clockwise
// and its hole clockwise read as a hole holding its outer ring): a ring inside
// an even number of others is an outer ring, one inside an odd number a hole
// of the ring just around it. None when they agree. `turned` grows by the
// rings of such a shape turned against their place.
std::optional<Shape> nested_again(const Shape &g, std::size_t &turned);

// Whether a ring encloses no area: every point of it lies on one straight
// line (a line gone out and back, or a single point repeated).
bool ring_without_area(const double *xy, std::size_t n);

// A polygon or multipolygon without its rings that enclose no area, which
// GEOS's repair would take away with their row. When no polygon is left the
// row keeps its label point: a ring of that point four times (the middle of
// the first such ring). None when every ring has an area. `dropped` grows by
// the rings left out.
std::optional<Shape> without_flat_rings(const Shape &g, std::size_t &dropped);

} // namespace vellaro
