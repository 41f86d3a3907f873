#pragma once
// Writes a Mapsforge binary map (format version 3) from closed outlines and
// label points, without any outside program: the tile assignment, the tile
// encoding and the file container, run one after the other.
//
// What it writes matches, as the Mapsforge reader sees it, the map the
// Mapsforge map writer (0.17.0, `type=hd`, default options) makes from the
// same objects: the same header fields and tag tables, tile assignment with
// the 20 m tile enlargement, outlines cut at the enlarged tile edges, sub-tile
// bitmaps, and coordinates taken to microdegrees as that writer takes them.

#include "GeosHandles.h"
#include "MapInput.h"
#include "TileEncoding.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vellaro::mapwriter {

struct MapStats
{
    std::size_t pois = 0; // point records written
    std::size_t ways = 0; // way records written (a way counts once per tile)
    std::size_t tiles = 0; // tile blocks written
    std::uint64_t bytes = 0;
    std::vector<TileTally> tile_tally; // every tile block, in file order
};

// Writes `map_path` (replacing it). On any failure or cancel the unfinished
// file is removed and the exception passed on (MapWriteError,
// Stopped, std::system_error for I/O).
MapStats write_map(const std::filesystem::path &map_path, const MapInput &input,
                   const TagRules &rules, const MapOptions &options, const GeosContext &geos);

// Everything write_map does but writing: what the map of `input` holds tile
// by tile. (The map another writer makes of the same objects must hold the
// same records per tile.)
MapStats plan_map(const MapInput &input, const TagRules &rules, const MapOptions &options,
                  const GeosContext &geos);

} // namespace vellaro::mapwriter
