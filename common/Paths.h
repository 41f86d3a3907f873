#pragma once
// The fixed paths under the program folder; UTF-8 <-> path helpers.

#include "PathText.h"
#include "ProgramFolder.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vellaro {

// File name of the marker that the installation puts into the program folder.
inline constexpr const char *INSTALLED_MARKER = "vellaro-installed";

// The fixed paths under the program folder. Every field may be overridden
// (tests point base_dir at a scratch folder and keep the real Osmosis/Java).
struct AppPaths
{
    fs::path base_dir; // BASE_DIR
    fs::path osmosis_dir; // OSMOSIS_DIR        "osmosis-0.48.3"
    fs::path local_java_path; // LOCAL_JAVA_PATH    "java8/bin/java(.exe)"
    fs::path temp_mapping_file; // TEMP_MAPPING_FILE  "tag-mapping-run.xml"
    fs::path split_dir; // SPLIT_DIR          "split_result"
    fs::path sigungu_file; // SIGUNGU_FILE       "sigungu_code.txt"
    fs::path help_file; // HELP_FILE          "help.txt"

    static AppPaths under(const fs::path &base_dir);
    // The paths of the program in `program_dir`. Osmosis and Java always lie
    // there. The files the program writes (region table, help text, tag-mapping
    // file, split folder) lie there too, unless the folder holds the marker
    // INSTALLED_MARKER, which an installed program's folder does: they then lie
    // in the per-user data folder, made here when missing.
    static AppPaths of_program(const fs::path &program_dir);
};

} // namespace vellaro
