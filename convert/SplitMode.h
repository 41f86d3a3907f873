#pragma once
// Region split mode: every shapefile cut into one shapefile per region code
// prefix in the split folder, each converted to its own map.

#include "ConversionRun.h"
#include "FeatureTable.h"

#include <string>
#include <vector>

namespace vellaro {

// Text form of a split-column value: text unchanged, integers in decimal,
// reals in the shortest round-trip form with at least one decimal, and
// "NULL" for a missing value.
std::string split_value_text(const Value &v);

// Number of leading characters a split-length label asks for; 0 means the whole value.
std::size_t split_length(std::string_view label);

// The first `length` code points of `text` (all of it when 0 or shorter).
std::string group_value(std::string_view text, std::size_t length);

// "{region name}_{code}.shp" or "Region_{code}.shp", with characters that
// cannot stand in a Windows file name replaced by '_'.
std::string split_file_name(const std::string &code, const RegionTable &regions);

// A geometry of a group's rows as its split file gives it back: polygons
// wound as a shapefile stores them (outer rings clockwise, holes
// counter-clockwise), an empty geometry as none; others unchanged.
Shape as_split_file_holds(const GeosContext &geos, Shape g);

// True when `dir` is the split folder or lies inside it.
bool is_inside_split_dir(const fs::path &dir, const fs::path &split_dir);

// The lock file of the split folder, beside it ("split_result.lock"): a
// second split run refuses to start while one holds it.
fs::path split_lock_file(const fs::path &split_dir);

void run_split_mode(const RunSettings &s, RunContext &ctx, const RunFiles &run_files,
                    RunOutcome &outcome);

} // namespace vellaro
