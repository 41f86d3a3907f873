// The two map engines: the choice of a run, its labels and words, and its resolution.
#include "MapEngine.h"

namespace vellaro {

MapEngine resolve_engine(EngineChoice choice)
{
    // The built-in writer gives the same maps, faster and in far less memory;
    // Osmosis runs only when chosen.
    return choice == EngineChoice::Osmosis ? MapEngine::Osmosis : MapEngine::Builtin;
}

std::string_view engine_log_name(MapEngine engine)
{
    return engine == MapEngine::Osmosis ? "Osmosis" : "내장";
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

} // namespace vellaro
