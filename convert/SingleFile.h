#pragma once
// Conversion of one shapefile into a verified map file.

#include "Encoding.h"
#include "Log.h"
#include "MapBuild.h"
#include "NativeMap.h"
#include "Paths.h"
#include "TagPair.h"

#include <optional>
#include <string>

namespace vellaro {

// "Auto" picks "utf-8" when the first row reads with it, else "cp949";
// any other label is taken as it is.
Encoding choose_encoding(const fs::path &shp, const std::string &enc_opt);

// base name: forced_name when non-empty, else the file name without its last extension.
std::string output_base_name(const fs::path &shp_path,
                             const std::optional<std::string> &forced_name);

// Everything up to the map build: names, encoding, reading, simplification,
// reprojection and the OSM file (each part also handed to `also` when given).
// Gives the map build's inputs, or none when the shapefile has no rows.
// Throws on failure.
std::optional<MapBuildInputs>
export_osm_for_shapefile(const LogFn &log, const fs::path &shp_path, const fs::path &output_dir,
                         const fs::path &run_mapping, const std::string &enc_opt,
                         const std::string &sel_name, const std::optional<std::string> &crs_code,
                         const TagPair &line_style, const TagPair &point_style,
                         const std::optional<std::string> &forced_name = std::nullopt,
                         PartSink *also = nullptr);

// The whole conversion with the map build by `engine` (Native or Osmosis). Never throws: logs a
// failure and returns false.
bool process_single_file(const AppPaths &paths, const LogFn &log, const fs::path &shp_path,
                         const fs::path &output_dir, const fs::path &run_mapping,
                         const std::string &enc_opt, const std::string &sel_tag,
                         const std::string &sel_name, const std::optional<std::string> &crs_code,
                         const TagPair &line_style, const TagPair &point_style,
                         const std::optional<std::string> &forced_name = std::nullopt,
                         MapEngine engine = MapEngine::Osmosis);

} // namespace vellaro
