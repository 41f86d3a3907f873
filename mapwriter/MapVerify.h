#pragma once
// The check of a written map against what went into it: the map is read
// back whole with MapReader, every label point must be in it exactly once
// (in its tile, with its tag and name), and each tile must hold the outline
// records (and, where the writer says so, the pieces) the tile assignment
// predicts.

#include "MapReader.h"
#include "MapWriter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellaro::mapwriter {

// What a map must hold: the objects that went in, the tag mapping they were
// written with, and the outline records per tile that the tile assignment
// gives (MapStats::tile_tally of the build or of plan_map).
struct MapExpectation
{
    const MapInput *input = nullptr;
    const TagRules *rules = nullptr;
    const std::vector<TileTally> *tiles = nullptr;
    // Compare the pieces of outlines per tile too (the built-in writer's
    // own cut); otherwise the outline records alone.
    bool pieces = false;
};

struct MapCheck
{
    bool readable = false; // header and every tile decode
    std::vector<std::string> problems; // Korean, one line each; empty: the map is whole
    std::size_t tiles = 0; // tiles with data read
    std::size_t pois = 0; // point records read
    std::size_t ways = 0; // outline records read
    bool ok() const { return problems.empty(); }
};

// Reads `map` back and compares it with `expected` (when given; otherwise
// only whether it reads whole). `keep_going`, when given, is asked every few
// tiles; false throws Stopped. Throws std::system_error when the file
// cannot be read at all.
MapCheck check_map(const std::filesystem::path &map, const MapExpectation *expected,
                   const KeepGoing &keep_going = {});

} // namespace vellaro::mapwriter
