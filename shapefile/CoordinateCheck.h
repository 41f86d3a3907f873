#pragma once
// The check of a geometry's coordinates when it is read: numbers the
// geometry steps cannot work with (not finite, subnormal) or that lie far
// outside what the layer's reference system allows are caught before any
// geometry operation sees them.

#include "GdalHandles.h"

#include <optional>
#include <string>
#include <vector>

namespace vellaro {

// How far coordinates may reach, in the units of the reference system.
struct CoordinateLimits
{
    double max_abs_x = 0;
    double max_abs_y = 0;
    std::string system; // the kind of system, in Korean, for messages
};

// Degrees of a geographic system: longitude within ±360 (data in 0..360
// included), latitude within ±90. Projected systems, unknown ones and none:
// within ±100,000 km, more than twice round the earth, in the system's units.
CoordinateLimits coordinate_limits(OGRSpatialReferenceH srs);
// The same for a definition PROJ/GDAL accepts ("EPSG:5186", WKT); a
// definition that cannot be read gets the limits of an unknown system.
CoordinateLimits coordinate_limits(const std::string &definition);

// Walks every coordinate of a geometry against the limits.
class CoordinateCheck
{
public:
    explicit CoordinateCheck(CoordinateLimits limits);

    // What is wrong with the first coordinate at fault, in Korean; none when
    // all are fine. Works on GDAL's geometry, before anything is built from it.
    std::optional<std::string> fault(OGRGeometryH g);

    const CoordinateLimits &limits() const { return limits_; }

private:
    std::optional<std::string> points_fault(OGRGeometryH g);
    std::optional<std::string> value_fault(char axis, double v, double limit) const;

    CoordinateLimits limits_;
    std::vector<double> buf_;
};

} // namespace vellaro
