#pragma once
// The conversion run on its own thread: ordinary mode and region split mode.

#include "NativeMap.h"
#include "Paths.h"
#include "RunContext.h"
#include "TagMapping.h"
#include "TagPair.h"
#include "Workers.h"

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
    std::string memory = "8G"; // Java's heap for an Osmosis build
    // Keep the OSM file beside the map ("OSM 파일 남기기"). Off: the built-in
    // engine writes none, an Osmosis build's is removed after the build.
    bool keep_osm = true;
    std::string target_dir; // UTF-8
    std::vector<std::string> shp_files;
    // Files (in split mode: a file's groups) converted side by side; 1 or more.
    int jobs = default_jobs();
};

// The lock file an ordinary run keeps in its working folder while it runs.
inline constexpr const char *kWorkFolderLock = ".vellaro-run.lock";

// Result of a run, for the headless command's exit code.
struct RunOutcome
{
    int converted = 0; // files or regions that gave a verified map
    int failed = 0; // files or regions that did not
    bool aborted = false; // the run ended early ("❌ 오류: ..." or no tag-mapping file)
    bool stopped = false; // the stop button or a signal ended it ("⏹ 중지됨")
    int stopped_maps = 0; // the files or regions whose conversion the stop ended
};

// "📊 지도 {n}개 중 {ok}개 성공, {failed}개 실패", with ", {s}개 중지" after it when
// a stop ended a file's conversion; logged before a run's closing line.
std::string summary_line(const RunOutcome &outcome);
// True when the run made at least one map and none failed: only then does it
// end by saying it is done.
bool every_map_made(const RunOutcome &outcome);
// The closing line of a run that did not make every map: how many failed and
// where to look for the reasons.
std::string failures_line(const RunOutcome &outcome);

// The refusal of a working folder that holds no shapefile, as both front ends say it.
std::string no_shapefiles_message(const std::string &folder);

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

// What every file of a run builds its map from: the run's tag mapping, as
// rules in memory for the built-in writer and, for Osmosis, a private file.
struct RunFiles
{
    RunFiles(const std::string &mapping_content, MapEngine engine)
        : rules(tag_rules_of(mapping_content))
    {
        if (engine == MapEngine::Osmosis)
            mapping.emplace(mapping_content);
    }
    // The private tag-mapping file; empty for the built-in writer, which needs none.
    fs::path mapping_file() const { return mapping ? mapping->file() : fs::path(); }

    mapwriter::TagRules rules;
    std::optional<RunMapping> mapping;
};

// The run on the run's thread, with the context that thread owns; its files
// (or groups) are converted by s.jobs workers. Ends with the host's
// end-of-run steps, however it ends.
RunOutcome run_process(const RunSettings &settings, RunContext &ctx);
// The same with a context of its own (one that no stop button reaches).
RunOutcome run_process(const RunSettings &settings, const AppPaths &paths,
                       const RegionTable &regions, RunHost &host);

} // namespace vellaro
