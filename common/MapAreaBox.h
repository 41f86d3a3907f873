#pragma once
// The area a map's data must lie in (all of South Korea), for the count
// before a build, the log lines, the data view and the writer's default area
// (a map's header box is the box of its own data: mapwriter/MapBox.h).
// Standard library only.

#include <cstdio>
#include <string>

namespace vellaro {

// Latitudes 33 to 43, longitudes 124 to 132.
struct MapArea
{
    static constexpr double kMinLat = 33.0;
    static constexpr double kMinLon = 124.0;
    static constexpr double kMaxLat = 43.0;
    static constexpr double kMaxLon = 132.0;

    // "지도 영역(북위 33~43°, 동경 124~132°)", as the log names it.
    static std::string log_text()
    {
        char text[96];
        std::snprintf(text, sizeof text, "지도 영역(북위 %g~%g°, 동경 %g~%g°)", kMinLat, kMaxLat,
                      kMinLon, kMaxLon);
        return text;
    }
};

} // namespace vellaro
