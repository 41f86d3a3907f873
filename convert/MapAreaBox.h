#pragma once
// The bounding box of every map (all of South Korea). Standard library only:
// the map-build script writer uses it too.

#include <string>

namespace vellaro {

// Latitudes 33 to 43, longitudes 124 to 132: the bounding box of every map.
struct MapArea
{
    static constexpr double kMinLat = 33.0;
    static constexpr double kMinLon = 124.0;
    static constexpr double kMaxLat = 43.0;
    static constexpr double kMaxLon = 132.0;
    // "33.0,124.0,43.0,132.0", as the map writer takes it.
    static std::string bbox_text() { return "33.0,124.0,43.0,132.0"; }
};

} // namespace vellaro
