#pragma once
// What a map is made of: the outlines and label points, the tag rules that
// keep them, the map's area and zoom intervals, and the writer's failures.

#include "MapAreaBox.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
        std::uint16_t second_tag = kNoTag; // a second tag, of a rule after `tag`'s
    };
    static constexpr std::uint16_t kNoTag = 0xFFFF;
    std::vector<Poi> pois;

    std::size_t way_count() const { return way_tag.size(); }
    void add_way(const double *lat, const double *lon, std::size_t n, std::uint16_t tag)
    {
        way_lat.insert(way_lat.end(), lat, lat + n);
        way_lon.insert(way_lon.end(), lon, lon + n);
        way_start.push_back(way_lat.size());
        way_tag.push_back(tag);
    }
};

// Fraction of the work done (0..1), told as the tiles are written.
using ProgressFn = std::function<void(double fraction)>;
// Asked now and then by the long steps (placing outlines on tiles, writing
// tiles, reading a map back): false ends the step by throwing Stopped. May be
// asked on any thread of the step.
using KeepGoing = std::function<bool()>;

// A point of the header in microdegrees (the start position).
struct MicroPoint
{
    std::int32_t lat = 0, lon = 0;
};

struct MapOptions
{
    // Area of the map: its tile grid and the bounding box of the header.
    // (map_box_of gives the box of a map's data; without one, the map area.)
    double min_lat = MapArea::kMinLat, min_lon = MapArea::kMinLon;
    double max_lat = MapArea::kMaxLat, max_lon = MapArea::kMaxLon;
    // What the header says besides: where and at which zoom an app opens the
    // map, and a comment (empty: none).
    std::optional<MicroPoint> start_position;
    std::optional<int> start_zoom;
    std::string comment;
    std::vector<ZoomInterval> intervals {{5, 0, 7}, {10, 8, 11}, {14, 12, 21}};
    int enlargement_meters = 20;
    std::string created_by = "vellaro-mapwriter-1";
    // Milliseconds since 1970 for the header; 0: the current time.
    std::int64_t creation_time_ms = 0;
    ProgressFn progress;
    KeepGoing keep_going;
    // Threads that encode tiles (0: every core), each with its own GEOS
    // context. The file's bytes do not depend on their number.
    unsigned threads = 0;
};

// A map that cannot be written as asked. The message says why in Korean.
struct MapWriteError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A step ended because its KeepGoing said so.
struct Stopped : std::runtime_error
{
    Stopped()
        : std::runtime_error("지도 작업이 중지되었습니다.")
    {
    }
};

} // namespace vellaro::mapwriter
