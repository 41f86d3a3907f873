#pragma once
// The header's box of a map: the extent of its data rounded outward to
// microdegrees, the centre an app opens it at, and the decimal text that
// hands the same microdegrees to the Mapsforge map writer.

#include "MapInput.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellaro::mapwriter {

// A box in microdegrees, edges included.
struct MicroBox
{
    std::int32_t min_lat = 0, min_lon = 0, max_lat = 0, max_lon = 0;
    bool operator==(const MicroBox &) const = default;
};

// How far the box reaches past the data on every side, in microdegrees
// (0.0005°, some 50 m, three pixels at zoom 13). The Mapsforge renderer
// paints the tile outside a map's box in the theme's outside colour, its
// edges cut to whole pixels: a box that ended at the data would blank the
// outer half of the outermost outlines.
inline constexpr std::int32_t kBoxMargin = 500;

// The extent of every outline vertex and label point, `kBoxMargin` wider on
// every side and rounded outward to microdegrees, each edge moved out further
// (by a microdegree at a time) until its degrees come back as the same
// microdegrees the way both Mapsforge writers take degrees to microdegrees.
// None for a map without data.
std::optional<MicroBox> map_box_of(const MapInput &input);

// The middle of the box, at a microdegree whose degrees come back as itself.
MicroPoint box_centre(const MicroBox &box);

// The degrees the Mapsforge reader makes of `micro` (micro / 10^6).
double micro_to_degrees(std::int32_t micro);
// The shortest decimal text of those degrees: Java reads it back as the
// same double ("37.571233").
std::string micro_text(std::int32_t micro);
// "minLat,minLon,maxLat,maxLon", as the Mapsforge writer's bbox= takes it.
std::string box_text(const MicroBox &box);
// "lat,lon", as its map-start-position= takes it.
std::string point_text(const MicroPoint &point);

// The options' area set to the box: the tile grid of every zoom interval and
// the header's box, as the reader works them out from the header.
void set_map_area(MapOptions &options, const MicroBox &box);

} // namespace vellaro::mapwriter
