#pragma once
// The area a map's data must lie in (all of South Korea). Standard library
// only. (A map's header box is the box of its own data: MapDescription.h.)

namespace vellaro {

// Latitudes 33 to 43, longitudes 124 to 132.
struct MapArea
{
    static constexpr double kMinLat = 33.0;
    static constexpr double kMinLon = 124.0;
    static constexpr double kMaxLat = 43.0;
    static constexpr double kMaxLon = 132.0;
};

} // namespace vellaro
