#pragma once
// The fixed paths under the program folder; UTF-8 <-> path helpers.

#include "PathText.h"
#include "ProgramFolder.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vellaro {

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
};

} // namespace vellaro
