// The map file's encodings against values worked out by hand, and one tiny
// map compared byte for byte with a file assembled by hand.

#include "MapEncoding.h"
#include "MapWriter.h"
#include "TestSupport.h"
#include "TileMath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace vellaro;
using namespace vellaro::mapwriter;

namespace {

std::string hex(const std::vector<std::uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

} // namespace

TEST(MapEncoding, VariableLengthNumbers)
{
    struct Case
    {
        std::int64_t value;
        bool is_signed;
        const char *bytes;
    };
    const Case cases[] = {
        {0, false, "00"},
        {127, false, "7f"},
        {128, false, "8001"},
        {300, false, "ac02"},
        {16384, false, "808001"},
        {1058500, false, "c4cd40"},
        {0, true, "00"},
        {63, true, "3f"},
        {64, true, "c000"},
        {-1, true, "41"},
        {-64, true, "c040"},
        {8191, true, "ff3f"},
        {-8192, true, "80c040"},
        {-9225, true, "89c840"},
        {20520, true, "a8a001"},
        {-2147483648LL, true,
         "808080804"
         "8"},
    };
    for (const Case &c : cases) {
        ByteWriter w;
        if (c.is_signed) {
            w.vbe_s(c.value);
            EXPECT_EQ(vbe_s_size(c.value), w.size()) << c.value;
        } else {
            w.vbe_u(static_cast<std::uint64_t>(c.value));
            EXPECT_EQ(vbe_u_size(static_cast<std::uint64_t>(c.value)), w.size()) << c.value;
        }
        EXPECT_EQ(c.bytes, hex(w.bytes())) << c.value << (c.is_signed ? " signed" : " unsigned");
    }
}

TEST(MapEncoding, FixedNumbersStringsAndIndexEntries)
{
    ByteWriter w;
    w.u16(256);
    w.i32(-2);
    w.five(1058500);
    w.string("Mercator");
    w.string("지번");
    EXPECT_EQ("0100"
              "fffffffe"
              "00001026c4"
              "084d65726361746f72"
              "06eca780ebb288",
              hex(w.bytes()));
    EXPECT_THROW(w.five(1ULL << 40), std::out_of_range);
}

TEST(MapEncoding, DeltaCodingAndItsChoice)
{
    const std::int32_t ring[] = {10, 20, 13, 25, 17, 31, 17, 31};
    EXPECT_EQ((std::vector<std::int32_t> {10, 20, 3, 5, 4, 6, 0, 0}),
              delta_encode(ring, 4, DeltaKind::Single));
    EXPECT_EQ((std::vector<std::int32_t> {10, 20, 3, 5, 1, 1, -4, -6}),
              delta_encode(ring, 4, DeltaKind::Double));
    // A straight run of equal steps costs less as double delta; a square less as single.
    const std::int32_t line[] = {0, 0, 100, 100, 200, 200, 300, 300, 400, 400};
    EXPECT_LT(delta_coded_size(line, 5, DeltaKind::Double),
              delta_coded_size(line, 5, DeltaKind::Single));
    const std::int32_t square[] = {0, 0, 0, 1000, 1000, 1000, 1000, 0, 0, 0};
    EXPECT_EQ(1u + 1 + 4 * 3, delta_coded_size(square, 5, DeltaKind::Single));
    EXPECT_EQ(1u + 1 + 3 + 4 + 4 + 4, delta_coded_size(square, 5, DeltaKind::Double));
}

TEST(MapEncoding, MicrodegreesAndTiles)
{
    // Truncation toward zero, as the Java writer takes degrees to microdegrees.
    EXPECT_EQ(33000001, to_microdegrees(33.0000011));
    EXPECT_EQ(131500003, to_microdegrees(131.5000031));
    // Way vertices go through microdegrees, degrees and microdegrees again.
    EXPECT_EQ(131500002, to_microdegrees(from_microdegrees(to_microdegrees(131.5000031))));
    EXPECT_EQ(-1, to_microdegrees(-0.0000019));
    // The grid of the Korean area at zoom 14, and the origin of a tile.
    const TileRange grid = tiles_covering({124.0, 33.0, 132.0, 43.0}, 14);
    EXPECT_EQ(365, grid.width());
    EXPECT_EQ(580, grid.height());
    EXPECT_EQ(37509725, to_microdegrees(tile_y_to_latitude(6348, 14)));
    EXPECT_EQ(127001953, to_microdegrees(tile_x_to_longitude(13972, 14)));
    const Box b = enlarged_tile_box(13972, 6348, 14, 20);
    EXPECT_NEAR(127.00172663516899, b.min_lon, 1e-12);
    EXPECT_NEAR(37.509905505994325, b.max_lat, 1e-12);
}

// One point and one small square inside one tile of a 2 x 2 grid, one zoom
// interval: every byte of the file was assembled by hand (header, index of
// four tiles, one tile block with its zoom table, the point and the way).
TEST(MapEncoding, TinyMapByteForByte)
{
    MapInput in;
    in.tags = {{"highway", "path"}, {"place", "locality"}};
    const double lat[] = {37.504, 37.504, 37.505, 37.505, 37.504};
    const double lon[] = {127.004, 127.005, 127.005, 127.004, 127.004};
    in.add_way(lat, lon, 5, 0);
    in.pois.push_back({37.505, 127.005, 1, "A"});
    const TagRules rules {{{"highway", "path", 13}}, {{"place", "locality", 16}}};
    MapOptions o;
    o.min_lat = 37.5;
    o.min_lon = 127.0;
    o.max_lat = 37.51;
    o.max_lon = 127.01;
    o.intervals = {{14, 12, 21}};
    o.created_by = "t";
    o.creation_time_ms = 1700000000000;

    const fs::path dir = test::scratch_dir("tiny_map");
    const MapStats stats
        = write_map(dir / "tiny.map", in, rules, o, GeosContext::thread_local_instance());
    std::ifstream f(dir / "tiny.map", std::ios::binary);
    const std::vector<std::uint8_t> bytes {std::istreambuf_iterator<char>(f), {}};
    EXPECT_EQ("6d617073666f7267652062696e617279204f534d" // magic
              "00000066"
              "00000003"
              "00000000000000c8"
              "0000018bcfe56800" // sizes, version, date
              "023c3460"
              "0791ddc0"
              "023c5b70"
              "079204d0"
              "0100" // area, tile size
              "084d65726361746f72"
              "04"
              "0174" // projection, flags, created by
              "0001"
              "0e706c6163653d6c6f63616c697479" // point tags
              "0001"
              "0c686967687761793d70617468" // way tags
              "01"
              "0e0c15"
              "000000000000007e"
              "000000000000004a" // zoom interval
              "0000000014"
              "0000000014"
              "0000000014"
              "0000000014" // index
              "0000"
              "0001"
              "0000"
              "0000"
              "0100"
              "0000"
              "0000"
              "0000"
              "0000"
              "0000" // zoom table
              "09"
              "f564"
              "e717"
              "51"
              "00"
              "80"
              "0141" // point
              "17"
              "0800"
              "51"
              "00"
              "00"
              "01"
              "05"
              "dd6c"
              "ff0f"
              "00e807"
              "e80700"
              "00e847"
              "e84700", // way
              hex(bytes));
    EXPECT_EQ(1u, stats.pois);
    EXPECT_EQ(1u, stats.ways);
    EXPECT_EQ(1u, stats.tiles);
    EXPECT_EQ(200u, stats.bytes);
}
