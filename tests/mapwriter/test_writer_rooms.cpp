// The map writer's three rooms, each on its own: tile assignment, tile
// encoding and the file container.

#include "MapContainer.h"
#include "MapFormat.h"
#include "MapReader.h"
#include "TestSupport.h"
#include "TileAssignment.h"
#include "TileEncoding.h"
#include "TileMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

using namespace vellaro;
using namespace vellaro::mapwriter;

namespace {

// The z14 tile (13972, 6348) and its neighbours.
constexpr int kX = 13972;
constexpr int kY = 6348;
const double kLat = (tile_y_to_latitude(kY, 14) + tile_y_to_latitude(kY + 1, 14)) / 2;
const double kLon = (tile_x_to_longitude(kX, 14) + tile_x_to_longitude(kX + 1, 14)) / 2;
const double kEastEdge = tile_x_to_longitude(kX + 1, 14);

// Way rules "highway=path" and "landuse=a"; point rules "place=locality"
// and "place=far", the last shown only beyond zoom 21.
const TagRules kRules {{{"highway", "path", 13}, {"landuse", "a", 14}},
                       {{"place", "locality", 16}, {"place", "far", 22}}};
enum : std::uint16_t { kPath, kLanduse, kLocality, kFar, kUnmapped };

MapInput empty_input()
{
    MapInput in;
    in.tags = {{"highway", "path"},
               {"landuse", "a"},
               {"place", "locality"},
               {"place", "far"},
               {"building", "yes"}};
    return in;
}

// A square of `size` degrees from its south-west corner, 7 decimals as the
// OSM file holds them.
void add_square(MapInput &in, double lat, double lon, double size, std::uint16_t tag = kPath)
{
    const auto r = [](double v) { return std::round(v * 1e7) / 1e7; };
    const double la[] = {r(lat), r(lat), r(lat + size), r(lat + size), r(lat)};
    const double lo[] = {r(lon), r(lon + size), r(lon + size), r(lon), r(lon)};
    in.add_way(la, lo, 5, tag);
}

// The map's area: a few z14 tiles round (kX, kY).
MapOptions small_area()
{
    MapOptions o;
    o.min_lat = kLat - 0.02;
    o.min_lon = kLon - 0.03;
    o.max_lat = kLat + 0.02;
    o.max_lon = kLon + 0.03;
    o.intervals = {{14, 12, 21}};
    o.creation_time_ms = 1700000000000;
    return o;
}

// The columns of the tiles (all in row kY) that hold outline `way`.
std::set<int> columns_of_way(const IntervalTiles &tiles, std::uint32_t way)
{
    std::set<int> out;
    for (std::size_t t = 0; t < tiles.tile_count(); ++t)
        for (const std::uint32_t w : tiles.ways(t))
            if (w == way) {
                EXPECT_EQ(kY, tiles.tile_y(t));
                out.insert(tiles.tile_x(t));
            }
    return out;
}

std::vector<std::uint8_t> file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// An outline goes to every tile whose box, enlarged by 20 m, it reaches.
TEST(TileAssignment, OutlinesGoToEveryTileTheyReach)
{
    // 0.0001° of longitude is about 9 m here.
    const struct
    {
        const char *what;
        double west; // the square's west edge, from the tiles' common edge
        std::set<int> columns;
    } cases[] = {
        {"inside", kLon - kEastEdge, {kX}},
        {"across the edge", -0.0003, {kX, kX + 1}},
        {"9 m past the edge", 0.0001, {kX, kX + 1}},
        {"45 m past the edge", 0.0005, {kX + 1}},
    };
    MapInput in = empty_input();
    for (const auto &c : cases)
        add_square(in, kLat, kEastEdge + c.west, 0.0006);
    const TileAssignment a
        = assign_tiles(in, kRules, small_area(), GeosContext::thread_local_instance());
    ASSERT_EQ(1u, a.intervals.size());
    for (std::uint32_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].columns, columns_of_way(a.intervals[0], i)) << cases[i].what;
}

// A point goes to the one tile it falls in, and only when a rule keeps it
// within the interval's zoom levels; tag tables list the tags most placed
// first.
TEST(TileAssignment, PointsAndTagTables)
{
    MapInput in = empty_input();
    in.pois.push_back({kLat, kEastEdge - 0.00001, kLocality, "west"});
    in.pois.push_back({kLat, kEastEdge + 0.00001, kLocality, "east"});
    in.pois.push_back({kLat, kLon, kFar, "beyond zoom 21"});
    in.pois.push_back({kLat, kLon, kUnmapped, "no rule"});
    add_square(in, kLat, kLon, 0.0001, kLanduse);
    add_square(in, kLat + 0.001, kLon, 0.0001, kLanduse);
    add_square(in, kLat + 0.002, kLon, 0.0001, kPath);
    add_square(in, kLat + 0.003, kLon, 0.0001, kUnmapped);
    const TileAssignment a
        = assign_tiles(in, kRules, small_area(), GeosContext::thread_local_instance());
    const IntervalTiles &tiles = a.intervals[0];

    const std::size_t west = *tiles.tile_at(kX, kY);
    const std::size_t east = *tiles.tile_at(kX + 1, kY);
    EXPECT_EQ((std::vector<std::uint32_t> {0}),
              std::vector<std::uint32_t>(tiles.pois(west).begin(), tiles.pois(west).end()));
    EXPECT_EQ((std::vector<std::uint32_t> {1}),
              std::vector<std::uint32_t>(tiles.pois(east).begin(), tiles.pois(east).end()));
    EXPECT_EQ((std::vector<std::uint32_t> {0, 1, 2}),
              std::vector<std::uint32_t>(tiles.ways(west).begin(), tiles.ways(west).end()));
    EXPECT_FALSE(tiles.tile_at(kX + 100, kY));
    EXPECT_EQ(2u, a.tiles_with_data());

    EXPECT_EQ((std::vector<int> {1, 0}), a.way_tags.rules); // landuse twice, path once
    EXPECT_EQ((std::vector<int> {1, 0}), a.way_tags.id_of_rule);
    EXPECT_EQ((std::vector<int> {0}), a.poi_tags.rules);
    EXPECT_EQ((std::vector<int> {0, -1}), a.poi_tags.id_of_rule);
}

// A tile's block reads back through the map reader: its points with their
// tag and name, its outline cut at the enlarged tile edge into the pieces
// that lie in the tile.
TEST(TileEncoding, TileReadsBack)
{
    MapInput in = empty_input();
    in.pois.push_back({kLat + 0.0001, kLon, kLocality, "산12-3임"});
    in.pois.push_back({kLat + 0.0002, kLon, kLocality, ""});
    add_square(in, kLat, kEastEdge - 0.0003, 0.0006); // across the east edge
    const MapOptions o = small_area();
    const GeosContext &geos = GeosContext::thread_local_instance();
    const TileAssignment a = assign_tiles(in, kRules, o, geos);
    const std::size_t t = *a.intervals[0].tile_at(kX, kY);

    TileEncoder encoder(in, a, kRules, o.enlargement_meters, geos);
    const std::vector<std::uint8_t> block = encoder.encode(0, t);
    EXPECT_EQ(2u, encoder.tally().pois);
    EXPECT_EQ(1u, encoder.tally().ways);
    // The ring starts west of the edge: the tile holds its start and its end.
    EXPECT_EQ(2u, encoder.tally().pieces);

    const fs::path map = test::scratch_dir("writer_rooms_encoding") / "one.map";
    {
        MapContainer file(map, o, kRules, a.poi_tags, a.way_tags);
        file.begin_subfile(a.intervals[0].tile_count());
        file.add_tile(t, block);
        file.end_subfile();
        file.finish();
    }
    const MapReader reader(map);
    std::size_t tiles = 0;
    const auto faults = reader.read_tiles([&](const ReadTile &r) {
        ++tiles;
        EXPECT_EQ(kX, r.x);
        EXPECT_EQ(kY, r.y);
        ASSERT_EQ(2u, r.pois.size());
        std::set<std::pair<std::int32_t, std::string>> points;
        for (const ReadPoi &p : r.pois) {
            EXPECT_EQ(to_microdegrees(kLon), p.lon);
            ASSERT_EQ(1u, p.tags.size());
            EXPECT_EQ("place=locality", reader.header().poi_tags[*p.tags.begin()]);
            points.emplace(p.lat, std::string(p.name));
        }
        EXPECT_EQ((std::set<std::pair<std::int32_t, std::string>> {
                      {to_microdegrees(kLat + 0.0001), "산12-3임"},
                      {to_microdegrees(kLat + 0.0002), ""}}),
                  points);
        ASSERT_EQ(1u, r.ways.size());
        EXPECT_EQ(2u, r.ways[0].block_count());
        // Every node lies in the enlarged tile, the cut ones on its east edge.
        const Box box = enlarged_tile_box(kX, kY, 14, o.enlargement_meters);
        const auto [first, last] = r.rings_of(r.ways[0]);
        std::size_t on_edge = 0;
        for (std::uint32_t ring = first; ring < last; ++ring)
            for (std::uint32_t i = 0; i < r.rings[ring].nodes; ++i) {
                const std::int32_t lon = r.coords[2 * (r.rings[ring].first + i) + 1];
                EXPECT_LE(lon, to_microdegrees(box.max_lon) + 1);
                on_edge += std::abs(lon - to_microdegrees(box.max_lon)) <= 1 ? 1 : 0;
            }
        EXPECT_EQ(2u, on_edge);
    });
    EXPECT_TRUE(faults.empty());
    EXPECT_EQ(1u, tiles);
}

// Outlines placed and tiles encoded on several threads: the very tiles and
// blocks one thread makes, in tile order.
TEST(TileEncoding, SameBlocksOnAnyNumberOfThreads)
{
    MapInput in = empty_input();
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            add_square(in, kLat - 0.019 + i * 0.001, kLon - 0.029 + j * 0.0015, 0.0004);
    MapOptions o = small_area();
    o.intervals = {{16, 16, 21}}; // tiles enough for several chunks of work
    const GeosContext &geos = GeosContext::thread_local_instance();
    o.threads = 1;
    const TileAssignment a = assign_tiles(in, kRules, o, geos);
    ASSERT_GT(a.tiles_with_data(), 100u);
    o.threads = 3;
    const TileAssignment on_three = assign_tiles(in, kRules, o, geos);
    EXPECT_EQ(a.intervals[0].way_first, on_three.intervals[0].way_first);
    EXPECT_EQ(a.intervals[0].way_ids, on_three.intervals[0].way_ids);
    EXPECT_EQ(a.way_tags.rules, on_three.way_tags.rules);
    using Blocks = std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>;
    const auto blocks = [&](unsigned threads) {
        Blocks out;
        encode_tiles(in, a, 0, kRules, o.enlargement_meters, threads, geos,
                     [&](std::size_t t, std::span<const std::uint8_t> b, const TileTally &) {
                         out.emplace_back(t, std::vector<std::uint8_t>(b.begin(), b.end()));
                     });
        return out;
    };
    const Blocks one = blocks(1);
    ASSERT_EQ(a.tiles_with_data(), one.size());
    EXPECT_EQ(one, blocks(3));
}

// The container's header holds the tag tables and zoom intervals, and each
// sub-file's index points at the block of each tile (an empty tile at where
// the next block starts). An unfinished file is removed.
TEST(MapContainer, IndexPointsAtEachTile)
{
    MapOptions o = small_area();
    o.intervals = {{13, 12, 13}, {14, 14, 21}};
    TagTable poi_tags {{0}, {0, -1}};
    TagTable way_tags {{1, 0}, {1, 0}};
    const fs::path dir = test::scratch_dir("writer_rooms_container");
    // Per sub-file, the blocks of some of its tiles.
    const std::vector<std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>> blocks {
        {{0, {1, 2, 3}}, {2, {4}}},
        {{1, {5, 6}}, {2, {7}}, {5, {8, 9, 10, 11}}},
    };
    const auto write = [&](const fs::path &path, std::size_t subfiles) {
        MapContainer file(path, o, kRules, poi_tags, way_tags);
        const TileRange grids[]
            = {tiles_covering({o.min_lon, o.min_lat, o.max_lon, o.max_lat}, 13),
               tiles_covering({o.min_lon, o.min_lat, o.max_lon, o.max_lat}, 14)};
        for (std::size_t s = 0; s < subfiles; ++s) {
            EXPECT_GT(grids[s].width() * grids[s].height(),
                      static_cast<int>(blocks[s].back().first));
            file.begin_subfile(static_cast<std::size_t>(grids[s].width()) * grids[s].height());
            for (const auto &[t, b] : blocks[s])
                file.add_tile(t, b);
            file.end_subfile();
        }
        return subfiles == blocks.size() ? file.finish() : 0;
    };
    const std::uint64_t size = write(dir / "m.map", blocks.size());
    EXPECT_EQ(size, write({}, blocks.size())); // counted alike without a file
    write(dir / "unfinished.map", 1);
    EXPECT_FALSE(fs::exists(dir / "unfinished.map"));

    const MapReader reader(dir / "m.map");
    const MapHeader &h = reader.header();
    EXPECT_EQ(format::kWrittenVersion, h.version);
    EXPECT_EQ(size, h.file_size);
    EXPECT_EQ((std::vector<std::string> {"place=locality"}), h.poi_tags);
    EXPECT_EQ((std::vector<std::string> {"landuse=a", "highway=path"}), h.way_tags);
    ASSERT_EQ(2u, h.subfiles.size());
    const std::vector<std::uint8_t> bytes = file_bytes(dir / "m.map");
    for (std::size_t s = 0; s < h.subfiles.size(); ++s) {
        const SubFileInfo &sf = h.subfiles[s];
        EXPECT_EQ(o.intervals[s].base, sf.base);
        const auto entry = [&](std::size_t t) {
            std::uint64_t v = 0;
            for (std::size_t b = 0; b < format::kIndexEntrySize; ++b)
                v = v << 8 | bytes[sf.index_start + format::kIndexEntrySize * t + b];
            return v;
        };
        std::vector<std::vector<std::uint8_t>> want(sf.tile_count());
        for (const auto &[t, b] : blocks[s])
            want[t] = b;
        for (std::size_t t = 0; t < sf.tile_count(); ++t) {
            const std::uint64_t end = t + 1 < sf.tile_count() ? entry(t + 1) : sf.size;
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(sf.start + entry(t));
            EXPECT_EQ(
                want[t],
                std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(end - entry(t))))
                << "sub-file " << s << ", tile " << t;
        }
    }
}
