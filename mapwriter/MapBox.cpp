// The header's box of a map from its data, its centre, and their decimal texts.
#include "MapBox.h"

#include "TileMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vellaro::mapwriter {

namespace {

// True when the writers' truncation of the reader's degrees gives `micro`.
bool comes_back(std::int32_t micro)
{
    // Most microdegrees have no exact double in degrees, so scaling back can land just under the
    // whole number and truncate to its neighbour.
    return to_microdegrees(micro_to_degrees(micro)) == micro;
}

// `micro`, or the first microdegree past it in direction `step` that comes back.
std::int32_t settled(std::int32_t micro, int step)
{
    // The caller picks the direction: -1 for lower edges and +1 for upper ones, so a box can only
    // grow here.
    while (!comes_back(micro))
        micro += step;
    return micro;
}

struct Extent
{
    // Starts inside out, so the first point added sets all four edges, and empty() holds until
    // then.
    double min_lat = std::numeric_limits<double>::infinity();
    double min_lon = std::numeric_limits<double>::infinity();
    double max_lat = -std::numeric_limits<double>::infinity();
    double max_lon = -std::numeric_limits<double>::infinity();

    void add(double lat, double lon)
    {
        min_lat = std::min(min_lat, lat);
        max_lat = std::max(max_lat, lat);
        min_lon = std::min(min_lon, lon);
        max_lon = std::max(max_lon, lon);
    }
    bool empty() const { return !(min_lat <= max_lat); }
};

std::int32_t floor_micro(double degrees)
{
    // Floor, not a cast alone, which would cut toward zero: -1.5 microdegrees has to become -2, or
    // a negative lower edge would move inward.
    return static_cast<std::int32_t>(std::floor(degrees * 1000000.0));
}

std::int32_t ceil_micro(double degrees)
{
    return static_cast<std::int32_t>(std::ceil(degrees * 1000000.0));
}

} // namespace

double micro_to_degrees(std::int32_t micro)
{
    return from_microdegrees(micro);
}

std::optional<MicroBox> map_box_of(const MapInput &input)
{
    Extent e;
    for (std::size_t i = 0; i < input.way_lat.size(); ++i)
        e.add(input.way_lat[i], input.way_lon[i]);
    for (const MapInput::Poi &p : input.pois)
        e.add(p.lat, p.lon);
    if (e.empty())
        return std::nullopt;
    // Applied after the margin, which may push data near a pole or the 180th meridian past the
    // valid range.
    const auto lat = [](std::int32_t m) { return std::clamp(m, -90000000, 90000000); };
    const auto lon = [](std::int32_t m) { return std::clamp(m, -180000000, 180000000); };
    // The order is round outward, widen, clamp, settle. A lowest latitude of 37.5712334 gives
    // 37571233, then 37570733 with the margin, and settled() moves it further south only if it
    // does not come back.
    return MicroBox {settled(lat(floor_micro(e.min_lat) - kBoxMargin), -1),
                     settled(lon(floor_micro(e.min_lon) - kBoxMargin), -1),
                     settled(lat(ceil_micro(e.max_lat) + kBoxMargin), 1),
                     settled(lon(ceil_micro(e.max_lon) + kBoxMargin), 1)};
}

MicroPoint box_centre(const MicroBox &b)
{
    const auto middle = [](std::int32_t lo, std::int32_t hi) {
        // The sum is taken in 64 bits so that it cannot overflow. If the middle does not come
        // back, its upper neighbour is tried, then the lower one is taken.
        const auto m = static_cast<std::int32_t>((static_cast<std::int64_t>(lo) + hi) / 2);
        return comes_back(m) ? m : comes_back(m + 1) ? m + 1 : m - 1;
    };
    return {middle(b.min_lat, b.max_lat), middle(b.min_lon, b.max_lon)};
}

std::string micro_text(std::int32_t micro)
{
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
    // The fixed format keeps small values out of exponent form: 5 becomes "0.000005", not "5e-06".
    // No terminator is written, so r.ptr marks the end.
    const auto r
        = std::to_chars(buf, buf + sizeof buf, micro_to_degrees(micro), std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string box_text(const MicroBox &b)
{
    return micro_text(b.min_lat) + "," + micro_text(b.min_lon) + "," + micro_text(b.max_lat) + ","
        + micro_text(b.max_lon);
}

std::string point_text(const MicroPoint &p)
{
    return micro_text(p.lat) + "," + micro_text(p.lon);
}

void set_map_area(MapOptions &o, const MicroBox &b)
{
    // MapContainer turns these degrees back into microdegrees for the header. That returns the box
    // unchanged because map_box_of settled each edge.
    o.min_lat = micro_to_degrees(b.min_lat);
    o.min_lon = micro_to_degrees(b.min_lon);
    o.max_lat = micro_to_degrees(b.max_lat);
    o.max_lon = micro_to_degrees(b.max_lon);
}

} // namespace vellaro::mapwriter
