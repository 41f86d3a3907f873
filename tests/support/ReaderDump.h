#pragma once
// The built-in map reader queried the way the Mapsforge reader answers a
// tile request, printed in MapDump.java's line format, so that the two
// readers can be compared line by line on the same map.

#include "MapReader.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vellaro::test {

// The lines MapDump.java prints for `map` over the area and zoom range,
// sorted; {"ReaderDump failed: ..."} when the map does not read whole.
std::vector<std::string> reader_dump_map(const std::filesystem::path &map, double min_lat,
                                         double min_lon, double max_lat, double max_lon,
                                         int min_zoom, int max_zoom);

} // namespace vellaro::test
