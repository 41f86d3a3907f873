#pragma once
// The built-in map engine: the map written by mapwriter/ from the parts in memory.

#include "MapOutput.h"
#include "MapWriter.h"

namespace vellaro {

// Writes the map with the run's tag rules. A map that cannot be written is
// logged with its reason and removed; the writer's own tile tally goes to the
// verdict. Reads no OSM file.
class BuiltinMapBuilder final : public MapBuilder
{
public:
    using MapBuilder::MapBuilder;
    std::string_view name() const override { return "내장"; }
    bool reads_osm_file() const override { return false; }
    std::optional<BuiltMap> build(const MapTarget &target, const mapwriter::MapInput &parts,
                                  RunContext &ctx, double progress_from,
                                  unsigned threads) const override;
};

// The built-in build of target.map with `rules`, then the verdict on it.
bool build_map_builtin(const MapTarget &target, const mapwriter::MapInput &parts,
                       const mapwriter::TagRules &rules, RunContext &ctx,
                       double progress_from = 0.0, unsigned threads = 0);

} // namespace vellaro
