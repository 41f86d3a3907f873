// The header of a built-in map: the box of its data (rounded outward to
// microdegrees, each edge one the Mapsforge writers take back unchanged),
// the start position and zoom, and the comment, as both readers see them.

#include "MapBox.h"
#include "MapReader.h"
#include "MapWriter.h"
#include "TestSupport.h"
#include "TileMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace vellaro;
using namespace vellaro::mapwriter;

namespace {

const TagRules kRules {{{"highway", "path", 13}}, {{"place", "locality", 16}}};

MapInput two_parcels()
{
    MapInput in;
    in.tags = {{"highway", "path"}, {"place", "locality"}};
    const double la[] = {37.5712331, 37.5712331, 37.5740009, 37.5740009, 37.5712331};
    const double lo[] = {126.9761207, 126.9790001, 126.9790001, 126.9761207, 126.9761207};
    in.add_way(la, lo, 5, 0);
    in.pois.push_back({37.5726, 126.9775, 1, "12-3대", 1});
    // A label point outside the outline widens the box.
    in.pois.push_back({37.5745678, 126.9801239, 1, "5", 2});
    return in;
}

bool comes_back(std::int32_t micro)
{
    return to_microdegrees(micro_to_degrees(micro)) == micro;
}

// Degrees with six decimals, as MapHeader prints them.
std::string six(std::int32_t micro)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", micro_to_degrees(micro));
    return buf;
}

} // namespace

// The box holds every vertex and point with the margin on every side, edges
// rounded outward to the microdegree, and every edge is one whose degrees
// come back as itself.
TEST(MapBox, DataExtentAndMarginRoundedOutwardToMicrodegrees)
{
    const MapInput in = two_parcels();
    const std::optional<MicroBox> box = map_box_of(in);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->min_lat, 37571233 - kBoxMargin);
    EXPECT_EQ(box->min_lon, 126976120 - kBoxMargin);
    EXPECT_EQ(box->max_lat, 37574568 + kBoxMargin);
    EXPECT_EQ(box->max_lon, 126980124 + kBoxMargin);
    for (const std::int32_t edge : {box->min_lat, box->min_lon, box->max_lat, box->max_lon})
        EXPECT_TRUE(comes_back(edge)) << edge;
    const MicroPoint centre = box_centre(*box);
    EXPECT_TRUE(comes_back(centre.lat));
    EXPECT_TRUE(comes_back(centre.lon));
    EXPECT_NEAR(centre.lat, (box->min_lat + box->max_lat) / 2.0, 1);
    EXPECT_NEAR(centre.lon, (box->min_lon + box->max_lon) / 2.0, 1);

    EXPECT_FALSE(map_box_of(MapInput {}));
}

// Microdegree values whose degrees do and do not survive the writers'
// truncation (33.000001 * 10^6 truncates to 33000000): the texts read back
// as the same degrees, and the edges the box settles on always come back.
TEST(MapBox, TextsGiveTheWritersTheSameMicrodegrees)
{
    const struct
    {
        std::int32_t micro;
        const char *text;
    } cases[] = {{37571233, "37.571233"},
                 {126976120, "126.97612"},
                 {33000000, "33"},
                 {-1, "-0.000001"},
                 {33000001, "33.000001"}};
    for (const auto &c : cases) {
        EXPECT_EQ(micro_text(c.micro), c.text);
        EXPECT_EQ(std::stod(micro_text(c.micro)), micro_to_degrees(c.micro));
    }
    EXPECT_EQ(box_text({1, 2, 3, 4}), "0.000001,0.000002,0.000003,0.000004");
    EXPECT_EQ(point_text({37500000, 127000000}), "37.5,127");
    // Over a run of microdegrees, some do not come back; the box moves past them.
    int lost = 0;
    EXPECT_FALSE(comes_back(33000001));
    for (std::int32_t m = 33000000; m < 33000100; ++m) {
        lost += comes_back(m) ? 0 : 1;
        MapInput in;
        in.pois.push_back({micro_to_degrees(m), 127.0, 0, "", -1});
        const MicroBox b = *map_box_of(in);
        EXPECT_TRUE(comes_back(b.min_lat) && comes_back(b.max_lat)) << m;
        EXPECT_LE(b.min_lat, m);
        EXPECT_GE(b.max_lat, m);
    }
    EXPECT_GT(lost, 0);
}

// A map written with the data's box, a start position, a start zoom and a
// comment: the Mapsforge reader and the built-in one read them all back; the
// map is a fraction of the size of one with all of Korea as its box (whose
// tile index alone is over a megabyte), and the reader still finds every
// object.
TEST(MapBox, HeaderSaysWhereTheDataIs)
{
    const MapInput in = two_parcels();
    const MicroBox box = *map_box_of(in);
    MapOptions o;
    set_map_area(o, box);
    o.start_position = box_centre(box);
    o.start_zoom = 15;
    o.comment = "원본: LSMD_CONT_LDREG_11110_202510.shp, 필지 1개";
    const fs::path dir = test::scratch_dir("mapwriter_map_box");
    const GeosContext &geos = GeosContext::thread_local_instance();
    const MapStats small = write_map(dir / "box.map", in, kRules, o, geos);
    const MapStats korea = write_map(dir / "korea.map", in, kRules, MapOptions {}, geos);
    EXPECT_LT(small.bytes, 2000u);
    EXPECT_GT(korea.bytes, 1000000u);

    const MapReader ours(dir / "box.map");
    const MapHeader &h = ours.header();
    EXPECT_EQ((MicroBox {h.min_lat, h.min_lon, h.max_lat, h.max_lon}), box);
    ASSERT_TRUE(h.start_position);
    EXPECT_EQ(h.start_position->first, o.start_position->lat);
    EXPECT_EQ(h.start_position->second, o.start_position->lon);
    EXPECT_EQ(h.start_zoom, 15);
    EXPECT_EQ(h.comment, o.comment);
    // Three sub-files, the low ones without data.
    EXPECT_EQ(h.subfiles.size(), 3u);

    const std::vector<std::string> java = test::map_header(dir / "box.map");
    const auto has = [&](const std::string &line) {
        return std::find(java.begin(), java.end(), line) != java.end();
    };
    EXPECT_TRUE(has("box " + six(box.min_lat) + "," + six(box.min_lon) + "," + six(box.max_lat)
                    + "," + six(box.max_lon)))
        << testing::PrintToString(java);
    EXPECT_TRUE(has("zoom 15")) << testing::PrintToString(java);
    EXPECT_TRUE(has("comment " + o.comment)) << testing::PrintToString(java);
    EXPECT_TRUE(has("start " + six(o.start_position->lat) + "," + six(o.start_position->lon)))
        << testing::PrintToString(java);

    const auto lines = test::read_map(dir / "box.map", 37.57, 126.97, 37.58, 126.99);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.rfind("POI ", 0) == 0; }),
              2)
        << testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.rfind("WAY ", 0) == 0; }),
              1)
        << testing::PrintToString(lines);
}
