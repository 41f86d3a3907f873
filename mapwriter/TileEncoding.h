#pragma once
// Tile encoding: the block of one tile from the objects assigned to it (its
// zoom table, point records and way records, outlines cut at the enlarged
// tile edges, objects in the Java map writer's order), and every tile of a
// zoom interval encoded on worker threads and handed on in tile order.

#include "GeosHandles.h"
#include "MapEncoding.h"
#include "MapInput.h"
#include "TileAssignment.h"
#include "WayGeometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vellaro::mapwriter {

// What one tile block holds.
struct TileTally
{
    std::uint32_t subfile = 0; // index of the zoom interval
    int x = 0, y = 0;
    std::uint32_t pois = 0; // point records
    std::uint32_t ways = 0; // outline records
    std::uint32_t pieces = 0; // way data blocks over those records
};

// Encodes tile after tile, keeping its buffers from one to the next. The
// assignment, the input and the rules must outlive it.
class TileEncoder
{
public:
    TileEncoder(const MapInput &input, const TileAssignment &assignment, const TagRules &rules,
                int enlargement_meters, const GeosContext &geos);

    // The block of tile t of zoom interval `interval` (valid until the next
    // call). Throws MapWriteError when it is over the reader's limit.
    const std::vector<std::uint8_t> &encode(std::size_t interval, std::size_t t);
    // What the last encoded tile holds.
    const TileTally &tally() const { return tally_; }

private:
    void start(const ZoomInterval &z);
    void add_poi(std::uint32_t id, const ZoomInterval &z);
    void add_way(std::uint32_t id, const ZoomInterval &z);

    const MapInput &in_;
    const TileAssignment &a_;
    const TagRules &rules_;
    int enlargement_meters_;
    WayGeometry geom_;

    std::vector<ByteWriter> poi_rows_;
    std::vector<ByteWriter> way_rows_;
    std::vector<std::uint32_t> poi_counts_;
    std::vector<std::uint32_t> way_counts_;
    ByteWriter way_body_;
    ByteWriter block_;
    std::int32_t origin_lat_ = 0;
    std::int32_t origin_lon_ = 0;
    Box tile_box_;
    SubtileBoxes subtiles_;
    TileTally tally_;
    std::vector<std::uint32_t> order_;
};

// Receives an encoded tile: its number in the interval's grid, its block and
// what it holds.
using TakeTile
    = std::function<void(std::size_t tile, std::span<const std::uint8_t> block, const TileTally &)>;

// Encodes every tile with data of zoom interval `interval` and hands each to
// `take` on the calling thread, in rising tile order. With more than one
// thread the tiles are encoded on `threads` workers, each with its own GEOS
// context; with one, on the calling thread with `geos`. The blocks do not
// depend on the number of threads. What `take` or an encoding throws passes
// on.
void encode_tiles(const MapInput &input, const TileAssignment &assignment, std::size_t interval,
                  const TagRules &rules, int enlargement_meters, unsigned threads,
                  const GeosContext &geos, const TakeTile &take);

// The order in which the Java map writer writes the objects of one tile
// (within each zoom row): it keeps them in a java.util.HashSet keyed by OSM
// id, so they come out by hash bucket of a table sized for `count` objects,
// then in the order they were added. Returns the bucket of `id`.
std::uint32_t java_hash_bucket(std::int64_t id, std::size_t count);

} // namespace vellaro::mapwriter
