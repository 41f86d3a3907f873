#pragma once
// A run's settings as the front ends fill them, and the typed plan made from
// them once, before anything of the run starts.

#include "Encoding.h"
#include "MapEngine.h"
#include "OptionTables.h"
#include "OrderedChunks.h"
#include "Paths.h"
#include "TagMapping.h"
#include "TagPair.h"
#include "Workers.h"

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro {

// The split length a label asks for: a label that holds "전체" means the whole
// value; any other, the number its first word (split at runs of white space)
// reads as, a base-10 integer; a label without a word, or whose first word is
// no integer, zero or less, means the whole value too.
std::optional<std::size_t> split_prefix_of(std::string_view label);

// The snapshot of the window's selections (or the command's options) that one
// run works on: labels as the window shows them where the run settles them
// (encoding, memory), typed values where the front end has them.
struct RunSettings
{
    // The window's Tag column: shown and kept between sessions, read by no
    // step of the run (the tags come from the styles).
    std::string sel_tag;
    std::string sel_name;
    std::string enc_opt = "Auto";
    std::optional<std::string> target_crs_code;
    std::string split_col;
    // The leading characters of the split value that name a group; none:
    // the whole value (the window's "전체").
    std::optional<std::size_t> split_prefix = split_prefix_of(DEFAULT_SPLIT_LEN_CHOICE);
    TagPair line_style {"highway", "path"};
    TagPair point_style {"place", "locality"};
    // The first zoom levels of outlines (13 to 16) and of labels (15 to 18).
    int outline_zoom = 13;
    int label_zoom = 16;
    bool split = false;
    EngineChoice engine = EngineChoice::Auto;
    std::string memory = "8G"; // Java's heap for an Osmosis build
    // Keep the OSM file beside the map ("OSM 파일 남기기"). Off: the built-in
    // engine writes none, an Osmosis build's is removed after the build.
    bool keep_osm = true;
    std::string target_dir; // UTF-8
    std::vector<std::string> shp_files;
    // Files (in split mode: a file's groups) converted side by side; 1 or
    // more. Unless told otherwise, one for every core the process may use.
    int jobs = static_cast<int>(worker_count(0));
    // Files (names of shp_files) whose own name (split) column is another
    // than sel_name (split_col): the folder's files differ.
    std::map<std::string, std::string> name_column_of;
    std::map<std::string, std::string> split_column_of;
};

// How a split run cuts each file: by the leading characters of one column's
// value.
struct SplitPlan
{
    std::string column;
    // How many leading characters of the value name its group; none: the
    // whole value.
    std::optional<std::size_t> prefix;
};

// What one run does, in typed values. Every step of a run reads it; none
// reads a label.
struct RunPlan
{
    fs::path folder; // the working folder
    std::vector<fs::path> files; // its shapefiles, names within it, in list order
    std::optional<Encoding> encoding; // none: "Auto", settled by each read
    std::string name_column; // empty: no names
    std::optional<std::string> target_crs; // none: each shapefile's own system
    TagPair line_style {"highway", "path"};
    TagPair point_style {"place", "locality"};
    MapZooms zooms;
    std::optional<SplitPlan> split; // none: the ordinary mode
    MapEngine engine = MapEngine::Builtin;
    std::string java_heap = "8G"; // for an Osmosis build
    bool keep_osm = true;
    int jobs = 1; // items converted side by side, 1 or more
    // Files (names within the folder) that take another name (split) column.
    std::map<fs::path, std::string> name_columns;
    std::map<fs::path, std::string> split_columns;

    // The name column of `file` (empty: no names) and the split column it is
    // cut by (empty in the ordinary mode).
    const std::string &name_column_for(const fs::path &file) const;
    const std::string &split_column_for(const fs::path &file) const;
};

// A setting that names nothing; its message (Korean) says which and what to choose.
class RunPlanError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The plan of a run from its settings. Throws RunPlanError for an encoding
// label other than "Auto", "cp949", "utf-8" or "euc-kr", a memory label that
// is no heap size, a first zoom out of its range, or fewer than one job.
RunPlan make_run_plan(const RunSettings &s);

} // namespace vellaro
