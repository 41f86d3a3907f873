#pragma once
// The Osmosis map engine: the script that runs Osmosis with the Mapsforge map
// writer on the OSM file, and its run as a child process.

#include "MapOutput.h"
#include "MapScript.h"
#include "Paths.h"
#include "RunContext.h"
#include "TagMapping.h"

#include <string>
#include <vector>

namespace vellaro {

// Builds each map from its OSM file with the run's private copy of the tag
// mapping. What the map must hold is the tile assignment of the parts, as
// the built-in writer makes it.
class OsmosisMapBuilder final : public MapBuilder
{
public:
    // Writes the private copy of `mapping_content`; throws std::system_error
    // when it cannot.
    OsmosisMapBuilder(const std::string &mapping_content, std::string java_heap);
    std::string_view name() const override { return "Osmosis"; }
    bool reads_osm_file() const override { return true; }
    std::optional<BuiltMap> build(const MapTarget &target, const mapwriter::MapInput &parts,
                                  RunContext &ctx, double progress_from,
                                  unsigned threads) const override;

private:
    RunMapping mapping_;
    std::string java_heap_;
};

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
