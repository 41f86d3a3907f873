#pragma once
// The Osmosis map engine: the script that runs Osmosis with the Mapsforge map
// writer on the OSM file, and its run as a child process.

#include "MapOutput.h"
#include "MapScript.h"
#include "Paths.h"
#include "RunContext.h"
#include "TagMapping.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro {

// Builds each map from its OSM file with the run's private copy of the tag
// mapping. What the map must hold is the tile assignment of the parts, as
// the built-in writer makes it.
class OsmosisMapBuilder final : public MapBuilder
{
public:
    // Writes the private copy of `mapping_content`; throws std::system_error
    // when it cannot. At most `at_once` builds (each a Java of `java_heap`)
    // run at the same time; the others wait their turn.
    OsmosisMapBuilder(const std::string &mapping_content, std::string java_heap, int at_once = 1);
    std::string_view name() const override { return "Osmosis"; }
    bool reads_osm_file() const override { return true; }
    std::optional<BuiltMap> build(const MapTarget &target, const mapwriter::MapInput &parts,
                                  RunContext &ctx, double progress_from,
                                  unsigned threads) const override;
    // "☕ Java(Osmosis) 지도 빌드는 한 번에 {n}개씩 합니다 ...".
    void announce(const LogFn &log) const override;

private:
    // Waits (asking the run whether to stop) until fewer than at_once_
    // builds run, and counts this one in.
    void take_turn(RunContext &ctx) const;
    void end_turn() const;

    RunMapping mapping_;
    std::string java_heap_;
    int at_once_;
    mutable std::mutex mutex_;
    mutable std::condition_variable turn_;
    mutable int running_ = 0;
};

// How many Java builds of heap `java_heap` ("8G") run side by side: as many
// as `available` bytes of memory hold with room for each Java beyond its heap
// and for the program itself, at most `jobs`, at least one; one when the
// memory is not known.
int java_builds_at_once(std::string_view java_heap, std::optional<std::uint64_t> available,
                        int jobs);

// Writes and runs the script of `in`, waits, and gives the verdict on the
// map (see judge_built_map), compared with `parts` and `rules` when both are
// given. Failures to write or start the script throw.
// A map already at final_map_path is removed before the build (throws when it
// cannot be), so that only this build's map is judged. When no map is made,
// the lines of the build's output that say why follow the failure line in
// the log, and the whole output goes to standard output. On a stop the
// unfinished map and the script are removed (noted in ctx.removed_files) and
// RunStopped thrown.
bool build_map_with_osmosis(const MapBuildInputs &in, RunContext &ctx,
                            const mapwriter::MapInput *parts = nullptr,
                            const mapwriter::TagRules *rules = nullptr);

// The lines of a map build's output that carry its error: Java's SEVERE log
// lines and exception messages, without stack frames; at most a few.
std::vector<std::string> build_error_lines(const std::string &output);

// True when the program folder holds the Osmosis launcher and the Java runtime.
bool osmosis_available(const AppPaths &paths);

// Ends every map-build child process still running and removes what the
// running steps left unfinished (used when the program closes).
void terminate_running_builds();

} // namespace vellaro
