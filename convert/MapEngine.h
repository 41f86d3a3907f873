#pragma once
// The two map engines: the one a run asks for and the one that builds its maps.

#include <optional>
#include <string_view>

namespace vellaro {

// The engine a run's settings ask for; Auto is settled by resolve_engine.
enum class EngineChoice { Auto, Builtin, Osmosis };

// The engine that builds a run's maps: the built-in Mapsforge writer
// (mapwriter/), or Osmosis with the Mapsforge map writer, run as a script.
enum class MapEngine { Builtin, Osmosis };

// Auto: the built-in writer. Builtin and Osmosis stay as they are.
MapEngine resolve_engine(EngineChoice choice);
// "내장" or "Osmosis", as the log names it.
std::string_view engine_log_name(MapEngine engine);
// The window's labels "내장", "Osmosis" (and "자동" of earlier versions), and the command's words
// "auto", "native", "osmosis"; none for anything else.
std::optional<EngineChoice> engine_from_label(std::string_view label);
std::optional<EngineChoice> engine_from_word(std::string_view word);

} // namespace vellaro
