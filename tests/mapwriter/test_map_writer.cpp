// The built-in map writer on its own: what it does where the Osmosis build
// writes a map the reader cannot use (too many nodes in a ring, a tile over
// the reader's block limit), stopping, and progress.

#include "MapWriter.h"
#include "TestSupport.h"
#include "TileMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellaro;
using namespace vellaro::mapwriter;

namespace {

const TagRules kRules {{{"highway", "path", 13}}, {{"place", "locality", 16}}};

MapInput tagged_input()
{
    MapInput in;
    in.tags = {{"highway", "path"}, {"place", "locality"}};
    return in;
}

// Centre of the z14 tile (13972, 6348).
const double kLat = (tile_y_to_latitude(6348, 14) + tile_y_to_latitude(6349, 14)) / 2;
const double kLon = (tile_x_to_longitude(13972, 14) + tile_x_to_longitude(13973, 14)) / 2;

void add_square(MapInput &in, double lat, double lon, double size)
{
    const double la[] = {lat, lat, lat + size, lat + size, lat};
    const double lo[] = {lon, lon + size, lon + size, lon, lon};
    in.add_way(la, lo, 5, 0);
}

std::size_t count_prefix(const std::vector<std::string> &lines, const std::string &prefix)
{
    std::size_t n = 0;
    for (const std::string &l : lines)
        n += l.rfind(prefix, 0) == 0;
    return n;
}

} // namespace

// A ring of 40,000 nodes inside one tile: the reader takes at most 32,767
// nodes a ring, so the outline is written as consecutive pieces and the
// reader shows all of it.
TEST(MapWriter, RingOverTheReaderLimitIsWrittenInPieces)
{
    MapInput in = tagged_input();
    constexpr int kNodes = 40000;
    std::vector<double> lat;
    std::vector<double> lon;
    for (int i = 0; i <= kNodes; ++i) {
        const double a = 2 * M_PI * (i % kNodes) / kNodes;
        // 7 decimals, as the OSM file would hold them; about 2 microdegrees apart.
        lat.push_back(std::round((kLat + 0.0070 * std::sin(a)) * 1e7) / 1e7);
        lon.push_back(std::round((kLon + 0.0090 * std::cos(a)) * 1e7) / 1e7);
    }
    in.add_way(lat.data(), lon.data(), lat.size(), 0);
    const fs::path map = test::scratch_dir("mapwriter_long_ring") / "ring.map";
    MapOptions o;
    o.min_lat = 37.4;
    o.min_lon = 126.9;
    o.max_lat = 37.6;
    o.max_lon = 127.1;
    write_map(map, in, kRules, o, GeosContext::thread_local_instance());

    const auto lines
        = test::dump_map(map, kLat - 0.001, kLon - 0.001, kLat + 0.001, kLon + 0.001, 14, 14);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("MapDump failed", 0), std::string::npos);
    // The reader makes one way of each piece.
    EXPECT_EQ(1u, count_prefix(lines, "W 14 13972 6348 2"));
    // Every distinct node pair of the ring is drawn.
    EXPECT_GT(count_prefix(lines, "S 14 13972 6348 highway=path"), 32767u);
}

// 490,000 parcels piled into one tile need more than the reader's
// 10,000,000 bytes for that tile: the file is not written and the reason is
// given in Korean.
TEST(MapWriter, TileOverTheReaderLimitFailsClearly)
{
    MapInput in = tagged_input();
    for (int i = 0; i < 700; ++i)
        for (int j = 0; j < 700; ++j)
            add_square(in, kLat - 0.0070 + i * 0.000020, kLon - 0.0091 + j * 0.000026, 0.000011);
    const fs::path map = test::scratch_dir("mapwriter_big_tile") / "big.map";
    try {
        write_map(map, in, kRules, MapOptions {}, GeosContext::thread_local_instance());
        FAIL() << "no failure";
    } catch (const MapWriteError &e) {
        EXPECT_NE(std::string(e.what()).find("10,000,000바이트"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("14/13972/6348"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(map));
}

// Progress rises to 1 tile by tile; a false answer stops the build and
// removes the unfinished file.
TEST(MapWriter, ProgressAndStop)
{
    MapInput in = tagged_input();
    for (int i = 0; i < 4; ++i)
        add_square(in, kLat + i * 0.02, kLon + i * 0.03, 0.0001);
    const fs::path dir = test::scratch_dir("mapwriter_progress");

    std::vector<double> seen;
    MapOptions o;
    o.progress = [&](double f) { seen.push_back(f); };
    const MapStats stats
        = write_map(dir / "all.map", in, kRules, o, GeosContext::thread_local_instance());
    EXPECT_EQ(4u, stats.tiles);
    EXPECT_EQ((std::vector<double> {0.25, 0.5, 0.75, 1.0}), seen);

    // Asked once while the outlines are placed, then after every tile.
    int calls = 0;
    o.keep_going = [&] { return ++calls < 3; };
    EXPECT_THROW(
        write_map(dir / "stopped.map", in, kRules, o, GeosContext::thread_local_instance()),
        Stopped);
    EXPECT_EQ(3, calls);
    EXPECT_FALSE(fs::exists(dir / "stopped.map"));
}
