// The two map engines: the choice of a run, its labels and words, its resolution and its builder.
#include "MapEngine.h"

#include "BuiltinMap.h"
#include "Memory.h"
#include "OsmosisMap.h"
#include "TagMapping.h"

namespace vellaro {

MapEngine resolve_engine(EngineChoice choice)
{
    // The built-in writer gives the same maps, faster and in far less memory;
    // Osmosis runs only when chosen.
    return choice == EngineChoice::Osmosis ? MapEngine::Osmosis : MapEngine::Builtin;
}

std::optional<EngineChoice> engine_from_label(std::string_view label)
{
    if (label == "자동")
        return EngineChoice::Auto;
    if (label == "내장")
        return EngineChoice::Builtin;
    if (label == "Osmosis")
        return EngineChoice::Osmosis;
    return std::nullopt;
}

std::optional<EngineChoice> engine_from_word(std::string_view word)
{
    if (word == "auto")
        return EngineChoice::Auto;
    if (word == "native")
        return EngineChoice::Builtin;
    if (word == "osmosis")
        return EngineChoice::Osmosis;
    return std::nullopt;
}

std::unique_ptr<MapBuilder> make_map_builder(MapEngine engine, const std::string &mapping_content,
                                             const std::string &java_heap, int jobs)
{
    switch (engine) {
    case MapEngine::Osmosis:
        return std::make_unique<OsmosisMapBuilder>(
            mapping_content, java_heap, java_builds_at_once(java_heap, available_memory(), jobs));
    case MapEngine::Builtin:
        break;
    }
    return std::make_unique<BuiltinMapBuilder>(tag_rules_of(mapping_content));
}

} // namespace vellaro
