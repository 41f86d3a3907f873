#pragma once
// Conversion of one shapefile into a verified map file.

#include "ConversionRun.h"
#include "Encoding.h"
#include "MapArea.h"
#include "MapBuild.h"
#include "NativeMap.h"
#include "OutputNames.h"
#include "Paths.h"
#include "RunPlan.h"

#include <optional>
#include <string>

namespace vellaro {

// What differs from one file of a run to the next; the selections come from
// the run's RunPlan.
struct FileJob
{
    fs::path shp_path;
    fs::path output_dir;
    fs::path run_mapping; // the run's tag-mapping file (Osmosis reads it)
    std::optional<std::string> forced_name; // none or empty: the shapefile's own name
    // The run's tag rules for the built-in writer; none: read from run_mapping.
    const mapwriter::TagRules *tag_rules = nullptr;
    // Threads for the file's parts and tile encoding; 0: every core. The
    // outputs do not depend on it.
    unsigned threads = 0;
};

// The warning line of a read ("   ⚠️ ..."): rows without a geometry (when
// `rows_without_geometry`), rings that were not closed and rings turned
// against their place; none when none of these.
std::optional<std::string> read_warning_line(const ReadReport &report, bool rows_without_geometry);

// The OSM file written for a shapefile, with what the map area holds of it.
struct ExportedFile
{
    MapBuildInputs build;
    AreaCount area;
};

// The first step of a conversion: "🔍 로딩: ..." logged, the shapefile read
// in the run's encoding with only the name column kept, and the warning line
// of the read ("Auto", no encoding in the plan, is settled by the reader: utf-8
// when every name and value of the file is UTF-8, else cp949). Throws on
// failure, RunStopped on a stop.
FeatureTable read_for_conversion(RunContext &ctx, const RunPlan &plan, const FileJob &job);

// The second step, on a table already read: simplification, reprojection
// and the OSM file (each part also handed to `also` when given). When the
// run keeps no OSM file (plan.keep_osm false) and the built-in engine builds the
// map, no OSM file is written: the parts go to `also` alone. Gives the
// map build's inputs, or none when the table has no rows. Throws on failure,
// RunStopped on a stop.
std::optional<ExportedFile> export_osm_for_table(RunContext &ctx, const RunPlan &plan,
                                                 const FileJob &job, FeatureTable table,
                                                 PartSink *also = nullptr);

// Both steps on job.shp_path.
std::optional<ExportedFile> export_osm_for_shapefile(RunContext &ctx, const RunPlan &plan,
                                                     const FileJob &job, PartSink *also = nullptr);

// The whole conversion of job.shp_path with the check of the map area and
// the map build by the run's engine (plan.engine). Logs a failure and returns
// false; only RunStopped escapes.
bool process_single_file(RunContext &ctx, const RunPlan &plan, const FileJob &job);

// The same for the rows of job.shp_path already in memory, as reading the
// file would give them (only the name column kept): the log says what a
// read says, counting `rows_without_geometry`.
bool process_table(RunContext &ctx, const RunPlan &plan, const FileJob &job, FeatureTable table,
                   std::size_t rows_without_geometry);

} // namespace vellaro
