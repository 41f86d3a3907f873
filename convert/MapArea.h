#pragma once
// The area every map covers (all of South Korea), and the check before a
// build that the data lies in it.

#include "FeatureTable.h"
#include "Log.h"
#include "MapAreaBox.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vellaro {

// How much of a table (in EPSG:4326, x = longitude) the map area holds.
struct AreaCount
{
    std::size_t shapes = 0; // rows with a non-empty geometry
    std::size_t outlines_inside = 0; // shapes of which some part lies in the area
    std::size_t labels_inside = 0; // shapes whose label point lies in the area
    std::optional<Bounds> extent; // of all shapes; none without any
};

AreaCount count_in_map_area(const FeatureTable &table, const GeosContext &geos);

// Logs what the count means for the map: an error line when nothing lies in
// the area (the map would be empty; the caller gives the file up), a warning
// when some shapes lie outside. False when the file cannot give a map.
bool judge_map_area(const AreaCount &count, const std::optional<std::string> &crs_code,
                    const LogFn &log);

} // namespace vellaro
