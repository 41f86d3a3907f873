#pragma once
// Region split mode: every shapefile cut into one shapefile per region code
// prefix in the split folder, each converted to its own map.

#include "ConversionRun.h"
#include "FeatureTable.h"
#include "MapOutput.h"
#include "OutputNames.h"
#include "RunPlan.h"

#include <optional>
#include <string>
#include <vector>

namespace vellaro {

// Text form of a split-column value: text unchanged, integers in decimal,
// reals in the shortest round-trip form with at least one decimal, and
// "NULL" for a missing value.
std::string split_value_text(ValueRef v);

// The first `prefix` code points of `text` (all of it when none or shorter).
std::string group_value(std::string_view text, std::optional<std::size_t> prefix);

// A geometry of a group's rows as its split file gives it back: polygons
// with their rings turned as the shapefile writer turns them (rewind), an
// empty geometry as none; others unchanged.
Shape as_split_file_holds(Shape g);

// True when `dir` is the split folder or lies inside it.
bool is_inside_split_dir(const fs::path &dir, const fs::path &split_dir);

// The lock file of the split folder, beside it ("split_result.lock"): a
// second split run refuses to start while one holds it.
fs::path split_lock_file(const fs::path &split_dir);

// The split run of `plan` (whose split is set).
void run_split_mode(const RunPlan &plan, RunContext &ctx, const MapBuilder &builder,
                    RunOutcome &outcome);

} // namespace vellaro
