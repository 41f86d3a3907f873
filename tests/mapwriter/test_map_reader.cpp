// The built-in map reader: hand-made maps with one fault each, the check of
// a written map against what went into it, and the reader against the
// Mapsforge reader on the same files.

#include "MapFormat.h"
#include "MapReader.h"
#include "MapVerify.h"
#include "MapWriter.h"
#include "ReaderDump.h"
#include "TestSupport.h"
#include "TileMath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace vellaro;
using namespace vellaro::mapwriter;

namespace {

// A map of one z14 tile (13972, 6348): the header's box lies inside it.
constexpr int kX = 13972;
constexpr int kY = 6348;
const std::int32_t kOriginLat = to_microdegrees(tile_y_to_latitude(kY, 14));
const std::int32_t kOriginLon = to_microdegrees(tile_x_to_longitude(kX, 14));

// One tile block, field by field.
struct Tile
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows
        = std::vector<std::pair<std::uint32_t, std::uint32_t>>(10);
    ByteWriter pois;
    ByteWriter ways;
    std::optional<std::uint32_t> first_way; // none: the points' size
};

struct Header
{
    std::string magic = std::string(format::kMagic);
    std::uint32_t version = format::kWrittenVersion;
    std::int64_t size_delta = 0; // added to the recorded file size
    std::string projection = std::string(format::kProjection);
    std::vector<std::string> poi_tags {"place=locality"};
    std::vector<std::string> way_tags {"highway=path"};
};

std::vector<std::uint8_t> tile_bytes(const Tile &t)
{
    ByteWriter b;
    for (const auto &[p, w] : t.rows) {
        b.vbe_u(p);
        b.vbe_u(w);
    }
    b.vbe_u(t.first_way.value_or(static_cast<std::uint32_t>(t.pois.size())));
    b.raw(t.pois.bytes());
    b.raw(t.ways.bytes());
    return b.bytes();
}

std::vector<std::uint8_t> map_bytes(const std::vector<std::uint8_t> &tile, const Header &h = {})
{
    ByteWriter b;
    b.raw(reinterpret_cast<const std::uint8_t *>(h.magic.data()), h.magic.size());
    b.u32(0);
    b.u32(h.version);
    b.u64(0);
    b.u64(1700000000000ULL);
    b.i32(kOriginLat - 8000); // a box inside the tile
    b.i32(kOriginLon + 5000);
    b.i32(kOriginLat - 2000);
    b.i32(kOriginLon + 9000);
    b.u16(format::kTilePixels);
    b.string(h.projection);
    b.u8(format::kHeaderCreatedBy);
    b.string("test");
    for (const auto *table : {&h.poi_tags, &h.way_tags}) {
        b.u16(static_cast<std::uint16_t>(table->size()));
        for (const std::string &t : *table)
            b.string(t);
    }
    b.u8(1);
    b.u8(14);
    b.u8(12);
    b.u8(21);
    const std::size_t start_at = b.size();
    b.u64(0);
    b.u64(format::kIndexEntrySize + tile.size());
    b.patch(format::kHeaderSizeOffset, b.size() - format::kVersionOffset, 4);
    b.patch(start_at, b.size(), 8);
    b.five(format::kIndexEntrySize); // the tile follows its index entry
    b.raw(tile);
    b.patch(format::kFileSizeOffset,
            static_cast<std::uint64_t>(static_cast<std::int64_t>(b.size()) + h.size_delta), 8);
    return b.bytes();
}

// A point with one tag and a name.
void add_poi(Tile &t, std::int32_t dlat, std::int32_t dlon, const std::string &name, int row = 4)
{
    t.pois.vbe_s(dlat);
    t.pois.vbe_s(dlon);
    t.pois.u8(0x51);
    t.pois.vbe_u(0);
    t.pois.u8(0x80);
    t.pois.string(name);
    ++t.rows[static_cast<std::size_t>(row)].first;
}

// A way of one block and one ring, single delta; `edit` may change the
// fields before they are put together.
struct WayFields
{
    std::uint32_t tag = 0;
    std::int64_t blocks = -1; // -1: no block count (one block)
    std::uint32_t rings = 1;
    std::uint32_t nodes = 5;
    std::int64_t size_delta = 0;
};

void add_way(Tile &t, const WayFields &f = {}, int row = 1)
{
    ByteWriter body;
    body.u16(0xffff);
    body.u8(0x51);
    body.vbe_u(f.tag);
    body.u8(f.blocks >= 0 ? 0x08 : 0x00);
    if (f.blocks >= 0)
        body.vbe_u(static_cast<std::uint64_t>(f.blocks));
    body.vbe_u(f.rings);
    body.vbe_u(f.nodes);
    body.vbe_s(-6000);
    body.vbe_s(6000);
    const std::int32_t step[][2] = {{-100, 0}, {0, 100}, {100, 0}, {0, -100}};
    for (std::uint32_t i = 1; i < std::min<std::uint32_t>(f.nodes, 5); ++i) {
        body.vbe_s(step[i - 1][0]);
        body.vbe_s(step[i - 1][1]);
    }
    t.ways.vbe_u(static_cast<std::uint64_t>(static_cast<std::int64_t>(body.size()) + f.size_delta));
    t.ways.raw(body.bytes());
    ++t.rows[static_cast<std::size_t>(row)].second;
}

Tile good_tile()
{
    Tile t;
    add_poi(t, -4000, 7000, "산12-3임");
    add_way(t);
    return t;
}

std::vector<TileFault> faults_of(const std::vector<std::uint8_t> &bytes)
{
    return MapReader(bytes).read_tiles([](const ReadTile &) {});
}

} // namespace

TEST(MapReader, DecodesAWholeTile)
{
    const MapReader r(map_bytes(tile_bytes(good_tile())));
    EXPECT_EQ(r.header().way_tags, std::vector<std::string> {"highway=path"});
    ASSERT_EQ(r.header().subfiles.size(), 1u);
    EXPECT_EQ(r.header().subfiles[0].tile_count(), 1u);
    std::vector<ReadTile> tiles;
    EXPECT_TRUE(r.read_tiles([&](const ReadTile &t) { tiles.push_back(t); }).empty());
    ASSERT_EQ(tiles.size(), 1u);
    const ReadTile &t = tiles[0];
    EXPECT_EQ(std::make_pair(t.x, t.y), std::make_pair(kX, kY));
    ASSERT_EQ(t.pois.size(), 1u);
    EXPECT_EQ(t.pois[0].name, "산12-3임");
    EXPECT_EQ(t.pois[0].lat, kOriginLat - 4000);
    EXPECT_EQ(t.pois[0].lon, kOriginLon + 7000);
    ASSERT_EQ(t.ways.size(), 1u);
    ASSERT_EQ(t.ways[0].block_count(), 1u);
    ASSERT_EQ(t.rings.size(), 1u);
    EXPECT_EQ(t.rings[0].nodes, 5u);
    // The ring closes where it started.
    EXPECT_EQ(t.coords[8], kOriginLat - 6000);
    EXPECT_EQ(t.coords[9], kOriginLon + 6000);
}

// Each tile breaks one of the Mapsforge reader's limits; the tile is not
// read and the fault says why.
TEST(MapReader, TilesTheMapsforgeReaderRejects)
{
    struct Case
    {
        const char *what;
        std::function<Tile()> make;
        TileFaultKind kind;
        std::string text;
    };
    const Case cases[] = {
        {"40,001 nodes in a ring",
         [] {
             Tile t;
             add_way(t, {.nodes = 40001});
             return t;
         },
         TileFaultKind::BadNodeCount, "선 하나의 점이 40,001개 — 최대 32,767개"},
        {"one node in a ring",
         [] {
             Tile t;
             add_way(t, {.nodes = 1});
             return t;
         },
         TileFaultKind::BadNodeCount, "선 하나의 점이 1개 — 최소 2개"},
        {"no ring in a block",
         [] {
             Tile t;
             add_way(t, {.rings = 0});
             return t;
         },
         TileFaultKind::BadRingCount, "선 조각 하나의 고리가 0개 — 최대 32,767개"},
        {"no way data block",
         [] {
             Tile t;
             add_way(t, {.blocks = 0});
             return t;
         },
         TileFaultKind::BadBlockCount, "선 하나의 조각 수가 0개"},
        {"tag id past the table",
         [] {
             Tile t;
             add_way(t, {.tag = 3});
             return t;
         },
         TileFaultKind::BadTagId, "없는 태그 번호 3"},
        {"way size that disagrees with its fields",
         [] {
             Tile t;
             add_way(t, {.size_delta = 1});
             return t;
         },
         TileFaultKind::BadWaySize, "선 하나의 기록 길이가 내용과 다릅니다"},
        {"more ways counted than written",
         [] {
             Tile t = good_tile();
             ++t.rows[1].second;
             return t;
         },
         TileFaultKind::Truncated, "타일 자료가 도중에 끊겼습니다"},
        {"first way offset past the block",
         [] {
             Tile t = good_tile();
             t.first_way = 500;
             return t;
         },
         TileFaultKind::BadFirstWayOffset, "선 자료의 시작 위치가 어긋났습니다"},
        {"points running into the ways",
         [] {
             Tile t = good_tile();
             t.first_way = 3;
             return t;
         },
         TileFaultKind::BadFirstWayOffset, "선 자료의 시작 위치가 어긋났습니다"},
        {"bytes after the last way",
         [] {
             Tile t = good_tile();
             t.ways.u8(0);
             return t;
         },
         TileFaultKind::TrailingBytes, "타일 끝에 1바이트가 남습니다"},
        {"a block over 10,000,000 bytes",
         [] {
             Tile t = good_tile();
             for (int i = 0; i < 10000000; ++i)
                 t.ways.u8(0);
             return t;
         },
         TileFaultKind::TooLarge, "타일 하나의 자료가 10,000,0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TileFault> faults = faults_of(map_bytes(tile_bytes(c.make())));
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].kind, c.kind);
        EXPECT_EQ(describe(faults[0]).rfind(c.text, 0), 0u) << describe(faults[0]);
        EXPECT_EQ(std::make_pair(faults[0].x, faults[0].y), std::make_pair(kX, kY));
    }
}

// Headers the Mapsforge reader refuses to open.
TEST(MapReader, HeadersTheMapsforgeReaderRefuses)
{
    const std::vector<std::uint8_t> tile = tile_bytes(good_tile());
    struct Case
    {
        const char *what;
        Header header;
        std::string text;
    };
    Header magic;
    magic.magic.back() = 'X';
    Header version;
    version.version = format::kMaxFileVersion + 1;
    Header size;
    size.size_delta = 1;
    Header projection;
    projection.projection = "Lambert";
    Header tag;
    tag.way_tags = {"highway"};
    const Case cases[] = {
        {"magic", magic, "Mapsforge 지도가 아닙니다"},
        {"version", version, "지원하지 않는 형식 버전 " + std::to_string(version.version)},
        {"file size", size, "기록된 파일 크기"},
        {"projection", projection, "지원하지 않는 투영 'Lambert'"},
        {"tag without '='", tag, "선 태그 'highway'에 '='가 없습니다"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const MapReader r(map_bytes(tile, c.header));
            ADD_FAILURE() << "read";
        } catch (const MapReadError &e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
    std::vector<std::uint8_t> cut = map_bytes(tile);
    cut.resize(60);
    EXPECT_THROW(MapReader {cut}, MapReadError);
}

// ------------------------------------------------------------ check_map

namespace {

const TagRules kRules {{{"highway", "path", 13}}, {{"place", "locality", 16}}};
const double kLat = (tile_y_to_latitude(kY, 14) + tile_y_to_latitude(kY + 1, 14)) / 2;
const double kLon = (tile_x_to_longitude(kX, 14) + tile_x_to_longitude(kX + 1, 14)) / 2;

MapInput parcels()
{
    MapInput in;
    in.tags = {{"highway", "path"}, {"place", "locality"}};
    // Three squares, the last across the tile's east edge.
    const double lon_edge = tile_x_to_longitude(kX + 1, 14);
    const double starts[][2] = {{kLat, kLon}, {kLat + 0.001, kLon}, {kLat, lon_edge - 0.0003}};
    int n = 0;
    for (const auto &s : starts) {
        const double la[] = {s[0], s[0], s[0] + 0.0006, s[0] + 0.0006, s[0]};
        const double lo[] = {s[1], s[1] + 0.0006, s[1] + 0.0006, s[1], s[1]};
        in.add_way(la, lo, 5, 0);
        in.pois.push_back({s[0] + 0.0003, s[1] + 0.0003, 1, "1-" + std::to_string(++n)});
    }
    return in;
}

MapOptions small_area()
{
    MapOptions o;
    o.min_lat = 37.4;
    o.min_lon = 126.9;
    o.max_lat = 37.6;
    o.max_lon = 127.1;
    return o;
}

} // namespace

// A written map holds what went in; every way the map could differ from it
// shows as its own line.
TEST(MapVerify, MapAgainstWhatWentIn)
{
    const MapInput in = parcels();
    const fs::path map = test::scratch_dir("map_verify") / "m.map";
    const MapStats stats
        = write_map(map, in, kRules, small_area(), GeosContext::thread_local_instance());
    ASSERT_EQ(stats.tile_tally.size(), 2u); // the third parcel reaches the next tile

    const MapExpectation whole {&in, &kRules, &stats.tile_tally, true};
    const MapCheck ok = check_map(map, &whole);
    EXPECT_TRUE(ok.ok()) << testing::PrintToString(ok.problems);
    EXPECT_EQ(ok.pois, 3u);
    EXPECT_EQ(ok.ways, 4u);

    struct Case
    {
        const char *what;
        std::function<void(MapInput &, std::vector<TileTally> &)> change;
        std::string problem; // the first line
        std::size_t lines = 1;
    };
    const Case cases[] = {
        {"a point the map lacks",
         [](MapInput &i, std::vector<TileTally> &) {
             i.pois.push_back({kLat, kLon, 1, "9-9"});
         },
         "표시 점 1개가 지도에 없습니다 (예: '9-9', 북위 "},
        {"a point the map holds twice or without cause",
         [](MapInput &i, std::vector<TileTally> &) { i.pois.pop_back(); },
         "넣지 않은 점이나 두 번 들어간 점 1개가 지도에 있습니다"},
        {"a name changed on the way",
         [](MapInput &i, std::vector<TileTally> &) { i.pois[0].name = "1-1대"; },
         "표시 점 1개가 지도에 없습니다 (예: '1-1대'", 2},
        {"an outline the map lacks", [](MapInput &, std::vector<TileTally> &t) { ++t[0].ways; },
         "선 1개가 지도에 없습니다 (타일 1개)"},
        {"an outline too many", [](MapInput &, std::vector<TileTally> &t) { t.pop_back(); },
         "넣지 않은 선 1개가 지도에 있습니다 (타일 1개)"},
        {"a piece too many", [](MapInput &, std::vector<TileTally> &t) { --t[0].pieces; },
         "타일 1개에서 선 조각 수가 예상과 다릅니다"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapInput changed = in;
        std::vector<TileTally> tiles = stats.tile_tally;
        c.change(changed, tiles);
        const MapExpectation e {&changed, &kRules, &tiles, true};
        const MapCheck check = check_map(map, &e);
        ASSERT_EQ(check.problems.size(), c.lines) << testing::PrintToString(check.problems);
        EXPECT_EQ(check.problems[0].rfind(c.problem, 0), 0u) << check.problems[0];
        EXPECT_TRUE(check.readable);
    }
}

// plan_map gives what write_map writes, without a file.
TEST(MapVerify, PlanEqualsTheWrittenMap)
{
    const MapInput in = parcels();
    const fs::path map = test::scratch_dir("map_plan") / "m.map";
    const GeosContext &geos = GeosContext::thread_local_instance();
    const MapStats written = write_map(map, in, kRules, small_area(), geos);
    const MapStats planned = plan_map(in, kRules, small_area(), geos);
    EXPECT_EQ(planned.bytes, written.bytes);
    ASSERT_EQ(planned.tile_tally.size(), written.tile_tally.size());
    for (std::size_t i = 0; i < planned.tile_tally.size(); ++i) {
        EXPECT_EQ(planned.tile_tally[i].x, written.tile_tally[i].x);
        EXPECT_EQ(planned.tile_tally[i].ways, written.tile_tally[i].ways);
        EXPECT_EQ(planned.tile_tally[i].pieces, written.tile_tally[i].pieces);
    }
}

// ------------------------------------------------------------ against the Mapsforge reader

// The hand-made map and a written one, queried tile by tile at zooms 12 to
// 21 by both readers: the same points, segments and ways per query.
TEST(MapReader, AnswersTileQueriesAsTheMapsforgeReaderDoes)
{
    const fs::path dir = test::scratch_dir("map_reader_java");
    const std::vector<std::uint8_t> crafted = map_bytes(tile_bytes(good_tile()));
    std::ofstream(dir / "crafted.map", std::ios::binary)
        .write(reinterpret_cast<const char *>(crafted.data()),
               static_cast<std::streamsize>(crafted.size()));
    write_map(dir / "written.map", parcels(), kRules, small_area(),
              GeosContext::thread_local_instance());
    for (const char *name : {"crafted.map", "written.map"}) {
        SCOPED_TRACE(name);
        const double a[] = {kLat - 0.006, kLon - 0.008, kLat + 0.006, kLon + 0.011};
        const auto java = test::dump_map(dir / name, a[0], a[1], a[2], a[3], 12, 21);
        const auto ours = test::reader_dump_map(dir / name, a[0], a[1], a[2], a[3], 12, 21);
        ASSERT_FALSE(java.empty());
        EXPECT_EQ(java.front().rfind("MapDump failed", 0), std::string::npos) << java.front();
        EXPECT_GT(java.size(), 100u);
        EXPECT_EQ(java, ours);
    }
}
