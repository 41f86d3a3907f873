#pragma once
// The map-build script: its text for cmd.exe or /bin/sh, its file name, and
// the command that runs it. Standard library and the platform layer only.

#include "ChildProcess.h"
#include "MapTarget.h"
#include "OutputNames.h"
#include "Paths.h"
#include "ScriptFlavour.h"

#include <string>
#include <string_view>

namespace vellaro {

struct MapBuildInputs
{
    fs::path output_dir;
    std::string base_name;
    fs::path merged_osm_path;
    fs::path final_map_path;
    fs::path run_mapping;
    // Java's heap limit for Osmosis ("4G" .. "24G", the window's "메모리");
    // anything but digits and one unit letter gives the default.
    std::string java_heap = "8G";
    // Where the data came from, and what the map's header says (its box,
    // start and comment; without a box the writer takes the OSM file's).
    MapOrigin source = {};
    MapDescription description = {};

    // The script that builds `target`'s work map from its work OSM file
    // with `run_mapping`.
    static MapBuildInputs for_target(const MapTarget &target, const fs::path &run_mapping,
                                     std::string java_heap = "8G")
    {
        return {target.folder, target.base_name,     target.osm_work, target.map_work,
                run_mapping,   std::move(java_heap), target.source,   {}};
    }
    // From "{base_name}.osm" straight to "{base_name}.map" in `output_dir`.
    static MapBuildInputs in_folder(const fs::path &output_dir, const std::string &base_name,
                                    const fs::path &run_mapping)
    {
        const MapTarget target = MapTarget::in_folder(output_dir, base_name);
        return {target.folder, target.base_name, target.osm, target.map, run_mapping,
                "8G",          target.source,    {}};
    }
};

// True for a Java heap limit: one to four digits, not starting with 0, and
// one unit letter (G or M), as "8G".
bool is_java_heap(std::string_view heap);

// Script texts ('\n'-separated). Both come from the same inputs; which one
// runs is the platform's script flavour.
std::string windows_script(const MapBuildInputs &in, const AppPaths &paths);
std::string posix_script(const MapBuildInputs &in, const AppPaths &paths);
// The text for `flavour`.
std::string script_text(const MapBuildInputs &in, const AppPaths &paths, ScriptFlavour flavour);
// "run_{base_name}.bat" for cmd.exe, "run_{base_name}.sh" for /bin/sh, in output_dir.
fs::path script_path(const MapBuildInputs &in, ScriptFlavour flavour = script_flavour());

// Osmosis's launcher for `flavour`: bin/osmosis.bat or bin/osmosis in OSMOSIS_DIR.
fs::path osmosis_launcher(const AppPaths &paths, ScriptFlavour flavour = script_flavour());

// How to run `script` of `flavour` with `working_dir` as the current folder:
// its path reaches the interpreter in a form the interpreter takes literally.
ChildCommand script_command(const fs::path &script, const fs::path &working_dir,
                            ScriptFlavour flavour = script_flavour());

} // namespace vellaro
