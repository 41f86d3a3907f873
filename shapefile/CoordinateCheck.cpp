// The check of a geometry's coordinates as it is read.

#include "CoordinateCheck.h"

#include "NumberFormat.h"

#include <cmath>

namespace vellaro {

namespace {

// In metres from the origin; metres_limits converts it to the system's own unit.
constexpr double kMaxMetres = 1e8;
constexpr double kDegreesInRadians = 0.017453292519943295;

CoordinateLimits metres_limits(double metres_per_unit, std::string system)
{
    // A zero, negative or non-finite unit counts as one metre, since dividing by it would give a
    // limit that is useless for comparing. With a unit of 1000 metres the limit becomes 1e8 / 1000
    // = 100,000 units.
    const double unit = metres_per_unit > 0 && std::isfinite(metres_per_unit) ? metres_per_unit : 1;
    return {kMaxMetres / unit, kMaxMetres / unit, std::move(system)};
}

} // namespace

CoordinateLimits coordinate_limits(OGRSpatialReferenceH srs)
{
    if (!srs)
        return metres_limits(1, "좌표계가 없는 자료");
    if (OSRIsGeographic(srs)) {
        const double radians_per_unit = OSRGetAngularUnits(srs, nullptr);
        // One degree expressed in the system's own angular unit. For gradians, about 0.015708
        // radians each, this is about 1.111, so the limits become 400 and 100 instead of 360 and
        // 90.
        const double degree = radians_per_unit > 0 && std::isfinite(radians_per_unit)
            ? kDegreesInRadians / radians_per_unit
            : 1;
        return {360 * degree, 90 * degree, "경위도 좌표계"};
    }
    if (OSRIsProjected(srs))
        return metres_limits(OSRGetLinearUnits(srs, nullptr), "투영 좌표계");
    return metres_limits(1, "이 좌표계");
}

CoordinateLimits coordinate_limits(const std::string &definition)
{
    OgrSrs srs(OSRNewSpatialReference(nullptr));
    // Keeps GDAL from reporting a definition it cannot read, as that case is answered with limits
    // below. The pop must follow on every path, or the quiet handler stays in force for later
    // calls.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool known = OSRSetFromUserInput(srs.get(), definition.c_str()) == OGRERR_NONE;
    CPLPopErrorHandler();
    if (!known)
        return metres_limits(1, "이 좌표계");
    return coordinate_limits(srs.get());
}

CoordinateCheck::CoordinateCheck(CoordinateLimits limits)
    : limits_(std::move(limits))
{
}

// The limit itself still passes, and so does plain zero, which is not subnormal. The tests after
// the early return repeat its three conditions one by one to choose the message.
std::optional<std::string> CoordinateCheck::value_fault(char axis, double v, double limit) const
{
    // Nearly every value is sound: its text is made only for a fault.
    if (std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL && std::fabs(v) <= limit)
        return std::nullopt;
    const std::string shown = std::string(1, axis) + " = " + format_shortest(v);
    if (!std::isfinite(v))
        return "숫자가 아닌 좌표(" + shown + ")가 있습니다";
    if (std::fpclassify(v) == FP_SUBNORMAL)
        return "0에 지나치게 가까운 비정상 좌표(" + shown + ")가 있습니다";
    if (std::fabs(v) > limit)
        return "좌표 " + shown + "이(가) " + limits_.system + "의 범위(±" + format_shortest(limit)
            + ")를 벗어납니다";
    return std::nullopt;
}

std::optional<std::string> CoordinateCheck::points_fault(OGRGeometryH g)
{
    const int n = OGR_G_GetPointCount(g);
    if (n <= 0)
        return std::nullopt;
    const auto count = static_cast<std::size_t>(n);
    // Holds x and y interleaved as x0, y0, x1, y1, hence the stride of two doubles and the y start
    // one double in. The buffer is a member reused from part to part, so one CoordinateCheck must
    // not serve two threads at once.
    buf_.resize(2 * count);
    OGR_G_GetPoints(g, buf_.data(), 2 * sizeof(double), buf_.data() + 1, 2 * sizeof(double),
                    nullptr, 0);
    for (std::size_t i = 0; i < buf_.size(); i += 2) {
        if (auto f = value_fault('x', buf_[i], limits_.max_abs_x))
            return f;
        if (auto f = value_fault('y', buf_[i + 1], limits_.max_abs_y))
            return f;
    }
    return std::nullopt;
}

std::optional<std::string> CoordinateCheck::fault(OGRGeometryH g)
{
    if (!g)
        return std::nullopt;
    // Points, lines and rings carry coordinates; everything else is made of parts.
    const int parts = OGR_G_GetGeometryCount(g);
    // An empty polygon or collection also comes this way; it has no points and so no fault.
    if (parts == 0)
        return points_fault(g);
    for (int i = 0; i < parts; ++i) {
        if (auto f = fault(OGR_G_GetGeometryRef(g, i)))
            return f;
    }
    return std::nullopt;
}

} // namespace vellaro
