#pragma once
// The two map engines: the one a run asks for, the one that builds its maps,
// and the builder made for it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellaro {

class MapBuilder;

// The engine a run's settings ask for; Auto is settled by resolve_engine.
enum class EngineChoice { Auto, Builtin, Osmosis };

// The engine that builds a run's maps: the built-in Mapsforge writer
// (mapwriter/), or Osmosis with the Mapsforge map writer, run as a script.
enum class MapEngine { Builtin, Osmosis };

// Auto: the built-in writer. Builtin and Osmosis stay as they are.
MapEngine resolve_engine(EngineChoice choice);
// The window's labels "내장", "Osmosis" (and "자동" of earlier versions), and the command's words
// "auto", "native", "osmosis"; none for anything else.
std::optional<EngineChoice> engine_from_label(std::string_view label);
std::optional<EngineChoice> engine_from_word(std::string_view word);

// The builder of `engine` (MapOutput.h) for a run whose tag mapping is
// `mapping_content`; `java_heap` is Osmosis's, and `jobs` the run's workers
// (Osmosis runs as many builds at once as memory holds of them). The only
// place that tells the engines apart. Throws std::system_error when the
// run's copy of the mapping file cannot be written.
std::unique_ptr<MapBuilder> make_map_builder(MapEngine engine, const std::string &mapping_content,
                                             const std::string &java_heap, int jobs = 1);

} // namespace vellaro
