#pragma once
// Conversion of one shapefile into a verified map file.

#include "ConversionRun.h"
#include "Encoding.h"
#include "MapArea.h"
#include "MapOutput.h"
#include "OutputNames.h"
#include "Parts.h"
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
    std::optional<std::string> forced_name; // none or empty: the shapefile's own name
    const MapBuilder *builder = nullptr; // the run's (make_map_builder); every map needs one
    // Threads for the file's parts and tile encoding; 0: every core. The
    // outputs do not depend on it.
    unsigned threads = 0;
    // The file's own name column where the folder's files differ; none: the plan's.
    std::optional<std::string> name_column {};
    // The file the rows came from, when not shp_path (a split file's input).
    fs::path source_file = {};
};

// The name column `job` takes its lot numbers from (empty: none).
const std::string &name_column_of(const RunPlan &plan, const FileJob &job);

// The lines that say what a file is read from and with: the member of which
// zip, and where the run's files differ, the columns it takes (the split
// column when given).
void log_source_of(RunContext &ctx, const RunPlan &plan, const fs::path &shp,
                   const std::string &name_column, const std::string *split_column);

// Where the job's map and OSM file go.
MapTarget target_of(const FileJob &job);

// The warning line of a read ("   ⚠️ ..."): rows without a geometry (when
// `rows_without_geometry`), rings that were not closed, rings without area
// and rings turned against their place; none when none of these.
std::optional<std::string> read_warning_line(const ReadReport &report, bool rows_without_geometry,
                                             std::size_t names_cut = 0);

// A table made ready for its map: simplified, in WGS 84, with what the map
// area holds of it.
struct PreparedTable
{
    FeatureTable table;
    AreaCount area;
    std::string source_crs; // the system the input was in ("EPSG:5186"); empty: unknown
};

// The first step of a conversion: "🔍 로딩: ..." logged, the shapefile read
// in the run's encoding with only the name column kept, and the warning line
// of the read ("Auto", no encoding in the plan, is settled by the reader: utf-8
// when every name and value of the file is UTF-8, else cp949). Throws on
// failure, RunStopped on a stop.
FeatureTable read_for_conversion(RunContext &ctx, const RunPlan &plan, const FileJob &job);

// The second step, on a table already read: simplification, reprojection
// and the count of what lies in the map area. None when the table has no
// rows. Throws on failure, RunStopped on a stop.
std::optional<PreparedTable> prepare_table(RunContext &ctx, const RunPlan &plan, const FileJob &job,
                                           FeatureTable table);

// The third step: the parts of a prepared table into their sinks, the OSM
// file at target.osm (when `osm_file`) and `parts` (when given). Throws on
// failure (an unfinished OSM file is removed), RunStopped on a stop.
void write_parts(RunContext &ctx, const RunPlan &plan, const FileJob &job, const PreparedTable &in,
                 const MapTarget &target, bool osm_file, PartSink *parts);

// The three steps on job.shp_path, up to its OSM file (no map): its target,
// or none when the table has no rows.
std::optional<MapTarget> export_osm_for_shapefile(RunContext &ctx, const RunPlan &plan,
                                                  const FileJob &job);

// The whole conversion of job.shp_path: read, prepare, judge the map area
// (before any file is written), the parts into their sinks, the map by
// job.builder and the verdict on it. Logs a failure and returns false; only
// RunStopped escapes.
bool process_single_file(RunContext &ctx, const RunPlan &plan, const FileJob &job);

// The same for the rows of job.shp_path already in memory, as reading the
// file would give them (only the name column kept): the log says what a
// read says, counting `rows_without_geometry`.
bool process_table(RunContext &ctx, const RunPlan &plan, const FileJob &job, FeatureTable table,
                   std::size_t rows_without_geometry);

} // namespace vellaro
