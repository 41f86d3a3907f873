#pragma once
// The conversion run on the worker thread: ordinary mode and region split mode.

#include "Log.h"
#include "NativeMap.h"
#include "Paths.h"
#include "TagPair.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vellaro {

class RegionTable;

// The snapshot of the window's selections that one run works on.
struct RunSettings
{
    std::string sel_tag;
    std::string sel_name;
    std::string enc_opt = "Auto";
    std::optional<std::string> target_crs_code;
    std::string split_col;
    std::string split_len_str = "5 (시/군/구)";
    TagPair line_style {"highway", "path"};
    TagPair point_style {"place", "locality"};
    bool split = false;
    MapEngine engine = MapEngine::Auto;
    std::string target_dir; // UTF-8
    std::vector<std::string> shp_files;
};

// What the run asks of its front end (the window, or the headless command).
// Every call is carried out before it returns, in the order issued.
class RunHost
{
public:
    virtual ~RunHost() = default;
    virtual void log(const std::string &msg, LogTag tag) = 0;
    virtual void set_status(const std::string &text) = 0;
    // Progress of the run: `value` of `maximum` steps (maximum 0 empties the bar).
    virtual void set_progress(int value, int maximum) = 0;
    // An information box; returns when the user has closed it.
    virtual void show_info(const std::string &title, const std::string &text) = 0;
    // End-of-run steps: give the run button back, status to "대기 중...".
    virtual void run_finished() = 0;
};

// Result of a run, for the headless command's exit code.
struct RunOutcome
{
    int converted = 0; // files or regions that gave a verified map
    int failed = 0; // files or regions that did not
    bool aborted = false; // the run ended early ("❌ 오류: ..." or no tag-mapping file)
};

// Five-digit region code in a file name: the first five digits of the leftmost
// run of at least five decimal digits (any Unicode Nd digit).
std::optional<std::string> region_code_in_name(std::string_view name);
// "{region name}_{code}" when the region table knows the name's code, cleaned
// up by safe_file_base so that it names a file directly in the output folder.
std::optional<std::string> forced_name_for(std::string_view shp_name, const RegionTable &regions);

// The output names a run has given its maps, so that it never overwrites a
// map it made itself.
class OutputNames
{
public:
    // Takes the output name of `shp` (the forced name, else the file's own base
    // name). When the run has already used it, gives a distinct name instead
    // (the file's own base name after the taken one, else a number) and takes that.
    std::optional<std::string> claim(const fs::path &shp, const std::optional<std::string> &forced);

private:
    static std::string fold_case(std::string name);
    std::unordered_set<std::string> taken_;
};

RunOutcome run_process(const RunSettings &settings, const AppPaths &paths,
                       const RegionTable &regions, RunHost &host);

} // namespace vellaro
