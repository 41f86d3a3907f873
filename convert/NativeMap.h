#pragma once
// The built-in map engine: its input from the parts, the tag rules and the build.

#include "FeatureTable.h"
#include "Log.h"
#include "MapBuild.h"
#include "MapEngine.h"
#include "MapWriter.h"
#include "OsmWriter.h"
#include "Paths.h"
#include "TagPair.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellaro {

// Degrees as the OSM file states them: rounded to 7 decimals, then read back.
double osm_degrees(double v);

// Collects the parts of a table for the built-in writer: each exterior ring
// with the line tag, each label point with the point tag and its name, with
// the ids the OSM file gives them.
class MapInputBuilder : public PartSink
{
public:
    MapInputBuilder(const TagPair &line_style, const TagPair &point_style);
    void ring(const double *xy, std::size_t n) override;
    void label(double x, double y, const std::string &name) override;
    void expect(std::size_t rows, std::size_t points) override;
    mapwriter::MapInput &input() { return input_; }

private:
    mapwriter::MapInput input_;
    std::vector<double> lat_;
    std::vector<double> lon_;
    // The ids the OSM file gives the next node and way.
    std::int64_t next_node_ = kFirstOsmNodeId;
    std::int64_t next_way_ = kFirstOsmWayId;
};

// The tag-mapping file read with a real XML parser: the <ways> and <pois>
// tags with their zoom levels. Throws MapWriteError (Korean) when unreadable.
mapwriter::TagRules read_tag_rules(const fs::path &mapping_file);
// The same from the text of a tag-mapping file in memory.
mapwriter::TagRules tag_rules_of(const std::string &mapping_text);

// The built-in map build: removes a stale map, writes the map from `input`
// with the run's tag rules, and gives the same verdict as an Osmosis build.
// A map that cannot be written is logged with its reason and removed. The
// build fills the current item's progress from `progress_from` to 1 and
// watches the run's stop flag: on a stop the unfinished map is removed and
// RunStopped thrown. The tiles are encoded on `threads` threads (0: every core).
bool build_map_builtin(const MapBuildInputs &in, const mapwriter::MapInput &input,
                       const mapwriter::TagRules &rules, RunContext &ctx,
                       double progress_from = 0.0, unsigned threads = 0);
// The same with the rules read from in.run_mapping.
bool build_map_builtin(const MapBuildInputs &in, const mapwriter::MapInput &input, RunContext &ctx,
                       double progress_from = 0.0, unsigned threads = 0);

} // namespace vellaro
