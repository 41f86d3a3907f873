#pragma once
// The map build with Osmosis: the script that runs Osmosis with the Mapsforge map writer,
// its run, and the verdict on the map file.

#include "Log.h"
#include "MapScript.h"
#include "MapVerify.h"
#include "OutputNames.h"
#include "Paths.h"
#include "RunContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellaro {

// Writes and runs the script, waits, judges the map file and logs the result
// line. True for a verified map: one that reads back whole and holds, tile by
// tile, what `input` (the parts written to the OSM file, when given) makes
// through the tile assignment (see judge_map_file). Failures to write or
// start the script throw.
// A map already at final_map_path is removed before the build (throws when it
// cannot be), so that only this build's map is judged. A map over 1024 bytes
// that the writer did not finish (see is_complete_map_file) is removed and
// reported like a missing one. When no map is made, the lines of the build's
// output that say why follow the failure line in the log, and the whole
// output goes to standard output. On a stop the unfinished map and the script
// are removed (noted in ctx.removed_files) and RunStopped thrown.
bool build_map_with_osmosis(const MapBuildInputs &in, RunContext &ctx,
                            const mapwriter::MapInput *input = nullptr);

// The lines of a map build's output that carry its error: Java's SEVERE log
// lines and exception messages, without stack frames; at most a few.
std::vector<std::string> build_error_lines(const std::string &output);

// The verdict on a built map, shared by both map engines. Logs the result
// line: "   ✅ 성공! {KB} KB" for a verified map, "❌ [실패] 1KB 파일." for one
// of at most 1024 bytes, "❌ [실패] .map 미생성" for none; an unfinished map
// (see is_complete_map_file) is removed and counts as none.
// A map is verified only when it reads back whole (header, every tile index,
// every tile within the Mapsforge reader's limits) and holds what `expected`
// says (when given): every label point once, the outline records per tile.
// One that does not is Unreadable: the log says what is missing, and the
// file is renamed (set_aside_name) so that no map app takes it for a map.
enum class MapVerdict { Verified, TooSmall, Missing, Unreadable };
// `keep_going`, when given, is asked while the map is read back; false ends
// the check with mapwriter::MapCheckStopped.
MapVerdict judge_map_file(const fs::path &map, const mapwriter::MapExpectation *expected,
                          const LogFn &log, const std::function<bool()> &keep_going = {});

// Removes a map left at `map` by an earlier run; throws when it cannot.
void remove_stale_map(const fs::path &map);

// True when the program folder holds the Osmosis launcher and the Java runtime.
bool osmosis_available(const AppPaths &paths);

// Verdict helpers (exposed for tests).
// True when `map` starts with the Mapsforge magic and its header's recorded
// file size equals its real size.
bool is_complete_map_file(const fs::path &map);

// Ends every map-build child process still running and removes what the
// running steps left unfinished (used when the program closes).
void terminate_running_builds();

} // namespace vellaro
