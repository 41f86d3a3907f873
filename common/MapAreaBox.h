#pragma once
// The bounding box of every map (all of South Korea), for the map writer, the
// Osmosis script, the count before a build and the log lines. Standard
// library only.

#include <cstdio>
#include <string>

namespace vellaro {

// Latitudes 33 to 43, longitudes 124 to 132: the bounding box of every map.
struct MapArea
{
    static constexpr double kMinLat = 33.0;
    static constexpr double kMinLon = 124.0;
    static constexpr double kMaxLat = 43.0;
    static constexpr double kMaxLon = 132.0;

    // "33.0,124.0,43.0,132.0", as the Mapsforge map writer takes it.
    static std::string bbox_text()
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f,%.1f,%.1f,%.1f", kMinLat, kMinLon, kMaxLat, kMaxLon);
        return text;
    }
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
