#pragma once
// Where one file's map goes: its folder, its base name, the map and the OSM file beside it.

#include "MapDescription.h"
#include "OutputNames.h"
#include "Paths.h"

#include <string>

namespace vellaro {

struct MapTarget
{
    fs::path folder;
    std::string base_name;
    fs::path map; // "{base_name}.map" in `folder`
    fs::path osm; // "{base_name}.osm" in `folder`
    MapOrigin source = {}; // where its data came from, as the map's header says

    static MapTarget in_folder(const fs::path &folder, const std::string &base_name)
    {
        return {folder, base_name, folder / path_from_utf8(map_file_name(base_name)),
                folder / path_from_utf8(osm_file_name(base_name)), {base_name, ""}};
    }
};

} // namespace vellaro
