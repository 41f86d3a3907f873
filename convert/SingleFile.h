#pragma once
// Conversion of one shapefile into a verified map file.

#include "Encoding.h"
#include "Log.h"
#include "MapBuild.h"
#include "Paths.h"
#include "TagPair.h"

#include <optional>
#include <string>

namespace vellaro {

// The encoding a label of the window stands for; none for "Auto", which the
// shapefile reader settles while reading (utf-8 when every name and value of
// the file is UTF-8, else cp949). Both modes read through this one rule.
// Throws std::invalid_argument for a label that names no encoding.
std::optional<Encoding> encoding_choice(const std::string &enc_opt);

// base name: forced_name when non-empty, else the file name without its last extension.
std::string output_base_name(const fs::path &shp_path,
                             const std::optional<std::string> &forced_name);

// Everything up to the map build: names, encoding, reading, simplification,
// reprojection and the OSM file. Gives the map build's inputs, or none when
// the shapefile has no rows. Throws on failure.
std::optional<MapBuildInputs>
export_osm_for_shapefile(const LogFn &log, const fs::path &shp_path, const fs::path &output_dir,
                         const fs::path &run_mapping, const std::string &enc_opt,
                         const std::string &sel_name, const std::optional<std::string> &crs_code,
                         const TagPair &line_style, const TagPair &point_style,
                         const std::optional<std::string> &forced_name = std::nullopt);

// The whole conversion with the map build. Never throws: logs a failure and returns false.
bool process_single_file(const AppPaths &paths, const LogFn &log, const fs::path &shp_path,
                         const fs::path &output_dir, const fs::path &run_mapping,
                         const std::string &enc_opt, const std::string &sel_tag,
                         const std::string &sel_name, const std::optional<std::string> &crs_code,
                         const TagPair &line_style, const TagPair &point_style,
                         const std::optional<std::string> &forced_name = std::nullopt);

} // namespace vellaro
