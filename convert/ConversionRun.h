#pragma once
// The conversion run on its own thread: ordinary mode and region split mode.

#include "OutputNames.h"
#include "Paths.h"
#include "RunContext.h"
#include "RunPlan.h"
#include "TagPair.h"
#include "Workers.h"

#include <optional>
#include <string>

namespace vellaro {

class RegionTable;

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

// The run on the run's thread, with the context that thread owns: the plan
// made from `settings` (a setting that names nothing ends the run with a log
// line saying so, before anything is written), its files (or groups)
// converted by the plan's workers. Ends with the host's end-of-run steps,
// however it ends.
RunOutcome run_process(const RunSettings &settings, RunContext &ctx);
// The same with a context of its own (one that no stop button reaches).
RunOutcome run_process(const RunSettings &settings, const AppPaths &paths,
                       const RegionTable &regions, RunHost &host);

} // namespace vellaro
