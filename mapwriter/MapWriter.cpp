// The built-in Mapsforge map writer: assignment, encoding and container run one after the other.
#include "MapWriter.h"

#include "MapContainer.h"
#include "OrderedChunks.h"
#include "TileAssignment.h"

#include <stdexcept>

namespace vellaro::mapwriter {

namespace {

// Writes the map to `path`, or with an empty path only counts its bytes.
MapStats build(const std::filesystem::path &path, const MapInput &input, const TagRules &rules,
               const MapOptions &options, const GeosContext &geos)
{
    TileAssignment assignment = assign_tiles(input, rules, options, geos);
    // Taken before the loop, which empties the intervals one by one; it is the fixed denominator
    // for the progress.
    const std::size_t total = assignment.tiles_with_data();
    const unsigned threads = worker_count(options.threads);
    MapStats stats;
    MapContainer file(path, options, rules, assignment.poi_tags, assignment.way_tags);
    for (std::size_t i = 0; i < assignment.intervals.size(); ++i) {
        // Each interval becomes one sub-file: opened with its full tile count, filled by the
        // callback and closed before the next one starts.
        file.begin_subfile(assignment.intervals[i].tile_count());
        encode_tiles(
            input, assignment, i, rules, options.enlargement_meters, threads, geos,
            [&](std::size_t tile, std::span<const std::uint8_t> block, const TileTally &tally) {
                file.add_tile(tile, block);
                // Kept in the order the blocks are added, which compare_ways relies on when it
                // merges the tallies with the tiles read back.
                stats.tile_tally.push_back(tally);
                stats.pois += tally.pois;
                stats.ways += tally.ways;
                ++stats.tiles;
                if (options.progress)
                    options.progress(static_cast<double>(stats.tiles) / static_cast<double>(total));
                // Asked after every tile, once it has been added and counted; Stopped then leaves
                // through encode_tiles and build.
                if (options.keep_going && !options.keep_going())
                    throw Stopped();
            });
        file.end_subfile();
        assignment.intervals[i] = IntervalTiles(); // let go of what is written
    }
    stats.bytes = file.finish();
    return stats;
}

} // namespace

MapStats write_map(const std::filesystem::path &map_path, const MapInput &input,
                   const TagRules &rules, const MapOptions &options, const GeosContext &geos)
{
    // An empty path means "only count" to build, so without this test the call would return
    // plausible statistics and leave no map behind.
    if (map_path.empty())
        throw std::invalid_argument("write_map: no file name");
    return build(map_path, input, rules, options, geos);
}

MapStats plan_map(const MapInput &input, const TagRules &rules, const MapOptions &options,
                  const GeosContext &geos)
{
    // The empty path selects counting; assignment and encoding run in full, so this costs nearly
    // as much work as writing.
    return build({}, input, rules, options, geos);
}

} // namespace vellaro::mapwriter
