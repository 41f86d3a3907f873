#pragma once
// Where one file's map goes: its folder, its base name, the map and the OSM file beside it.

#include "MapDescription.h"
#include "OutputNames.h"
#include "Paths.h"

#include <string>

namespace vellaro {

// A build writes the work files; the map and the OSM file an earlier run
// left stay as they are until the new map is verified, and are then
// replaced, each in one rename.
struct MapTarget
{
    fs::path folder;
    std::string base_name;
    fs::path map; // "{base_name}.map" in `folder`
    fs::path osm; // "{base_name}.osm" in `folder`
    fs::path map_work; // work_name(map)
    fs::path osm_work; // work_name(osm)
    MapOrigin source = {}; // where its data came from, as the map's header says

    static MapTarget in_folder(const fs::path &folder, const std::string &base_name)
    {
        const fs::path map = folder / path_from_utf8(map_file_name(base_name));
        const fs::path osm = folder / path_from_utf8(osm_file_name(base_name));
        return {folder, base_name, map, osm, work_name(map), work_name(osm), {base_name, ""}};
    }
};

} // namespace vellaro
