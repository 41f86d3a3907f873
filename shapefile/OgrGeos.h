#pragma once
// Geometry exchange between OGR and GEOS, 2D only.

#include "GdalHandles.h"
#include "GeosHandles.h"
#include "Shape.h"

#include <string>
#include <vector>

namespace vellaro {

// Builds the GEOS copy of an OGR geometry on `ctx` (x and y only; rings
// that are not closed are closed, and counted in `rings_closed` when given).
// `scratch` is reused between calls to keep allocations down. Throws
// GeosError when GEOS refuses the geometry.
GeomPtr geos_from_ogr(const GeosContext &ctx, OGRGeometryH g, std::vector<double> &scratch,
                      std::size_t *rings_closed = nullptr);

// The same as a packed Shape, without building it in GEOS first. Whatever
// GEOS would refuse throws GeosError as geos_from_ogr does.
// `builder` is reused between calls like `scratch`.
Shape shape_from_ogr(const GeosContext &ctx, OGRGeometryH g, std::vector<double> &scratch,
                     ShapeBuilder &builder, std::size_t *rings_closed = nullptr);

// The OGR copy of a GEOS geometry (x and y only), through WKB.
class OgrFromGeos
{
public:
    explicit OgrFromGeos(const GeosContext &ctx);
    ~OgrFromGeos();
    OgrFromGeos(const OgrFromGeos &) = delete;
    OgrFromGeos &operator=(const OgrFromGeos &) = delete;

    OgrGeometry convert(const GEOSGeometry *g);
    // The same for a packed shape, straight from its numbers.
    OgrGeometry convert(const Shape &g);

private:
    const GeosContext &ctx_;
    GEOSWKBWriter *writer_ = nullptr;
    std::vector<unsigned char> wkb_;
};

} // namespace vellaro
