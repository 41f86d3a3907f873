#pragma once
// Writes a Mapsforge binary map (format version 3) from closed outlines and
// label points, in one pass over the tiles, without any outside program.
//
// What it writes matches, as the Mapsforge reader sees it, the map the
// Mapsforge map writer (0.17.0, `type=hd`, default options) makes from the
// same objects: the same header fields and tag tables, tile assignment with
// the 20 m tile enlargement, outlines cut at the enlarged tile edges, sub-tile
// bitmaps, and coordinates taken to microdegrees as that writer takes them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeosHandles.h"
#include "MapEncoding.h"

namespace vellaro::mapwriter {

// One tag of the tag-mapping file: objects carrying key=value are kept, with
// that tag, from zoom level `zoom_appear` on.
struct TagRule
{
    std::string key;
    std::string value;
    int zoom_appear = 13;
};

// The parts of a tag-mapping file the engine honours.
struct TagRules
{
    std::vector<TagRule> ways;
    std::vector<TagRule> pois;
};

struct Tag
{
    std::string key;
    std::string value;
};

struct ZoomInterval
{
    int base = 14, min = 12, max = 21;
};

// What goes into the map. Coordinates are degrees as they stand in the OSM
// file of the same run (7 decimals); the engine takes them to microdegrees
// itself.
struct MapInput
{
    // The tags objects refer to by index.
    std::vector<Tag> tags;

    // Outlines: vertex i is (way_lat[i], way_lon[i]); outline k runs over the
    // vertices [way_start[k], way_start[k + 1]), closing vertex included.
    std::vector<double> way_lat;
    std::vector<double> way_lon;
    std::vector<std::size_t> way_start {0};
    std::vector<std::uint16_t> way_tag;

    // The OSM ids of the outlines, ascending (empty: their indices). Within a
    // tile the Java map writer orders objects by their ids' hash; the ids
    // the OSM file gives them decide the order here too.
    std::vector<std::int64_t> way_id;

    // Label points.
    struct Poi
    {
        double lat = 0;
        double lon = 0;
        std::uint16_t tag = 0;
        std::string name; // empty: none
        std::int64_t id = -1; // OSM id, ascending over the points (-1: its index)
    };
    std::vector<Poi> pois;

    std::size_t way_count() const { return way_tag.size(); }
    void add_way(const double *lat, const double *lon, std::size_t n, std::uint16_t tag);
};

// Fraction of the work done (0..1); returning false stops the build.
using ProgressFn = std::function<bool(double fraction)>;

struct MapOptions
{
    // Area of the map: its tile grid and the bounding box of the header.
    double min_lat = 33.0, min_lon = 124.0, max_lat = 43.0, max_lon = 132.0;
    std::vector<ZoomInterval> intervals {{5, 0, 7}, {10, 8, 11}, {14, 12, 21}};
    int enlargement_meters = 20;
    std::string created_by = "vellaro-mapwriter-1";
    // Milliseconds since 1970 for the header; 0: the current time.
    std::int64_t creation_time_ms = 0;
    ProgressFn progress;
    // Asked now and then while the outlines are placed on tiles, before the
    // first tile is written; true stops the build.
    std::function<bool()> stop_asked;
    // Threads that encode tiles (0: every core), each with its own GEOS
    // context. The file's bytes do not depend on their number.
    unsigned threads = 0;
};

// A map that cannot be written as asked. The message says why in Korean.
struct MapWriteError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The build was stopped through the progress callback.
struct MapWriteCancelled : std::runtime_error
{
    MapWriteCancelled()
        : std::runtime_error("지도 만들기가 중지되었습니다.")
    {
    }
};

// What one tile block holds.
struct TileTally
{
    std::uint32_t subfile = 0; // index of the zoom interval
    int x = 0, y = 0;
    std::uint32_t pois = 0; // point records
    std::uint32_t ways = 0; // outline records
    std::uint32_t pieces = 0; // way data blocks over those records
};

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
// MapWriteCancelled, std::system_error for I/O).
MapStats write_map(const std::filesystem::path &map_path, const MapInput &input,
                   const TagRules &rules, const MapOptions &options, const GeosContext &geos);

// Everything write_map does but writing: what the map of `input` holds tile
// by tile. (The map another writer makes of the same objects must hold the
// same records per tile.)
MapStats plan_map(const MapInput &input, const TagRules &rules, const MapOptions &options,
                  const GeosContext &geos);

// The order in which the Java map writer writes the objects of one tile
// (within each zoom row): it keeps them in a java.util.HashSet keyed by OSM
// id, so they come out by hash bucket of a table sized for `count` objects,
// then in the order they were added. Returns the bucket of `id`.
std::uint32_t java_hash_bucket(std::int64_t id, std::size_t count);

} // namespace vellaro::mapwriter
