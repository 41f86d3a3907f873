// What a map says about itself: the edition a file name holds, the comment,
// and the description handed to either engine.

#include "MapDescription.h"

#include <gtest/gtest.h>

using namespace vellaro;

TEST(MapDescription, EditionIsTheLastYearAndMonthOfTheName)
{
    const struct
    {
        const char *name;
        const char *edition; // nullptr: none
    } cases[] = {
        {"LSMD_CONT_LDREG_11650_202510.shp", "202510"},
        {"LSMD_CONT_LDREG_서울_서초구_202401.shp", "202401"},
        {"202312_LSMD_11110.shp", "202312"},
        {"서울_11000.shp", nullptr}, // five digits: a region code
        {"parcels_2025101.shp", nullptr}, // seven digits
        {"parcels_202513.shp", nullptr}, // month 13
        {"parcels_198912.shp", nullptr}, // before 1990
        {"a_202001_b_202109.shp", "202109"}, // the last one
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<std::string> e = edition_of(c.name);
        EXPECT_EQ(e.has_value(), c.edition != nullptr) << c.name;
        if (e && c.edition) {
            EXPECT_EQ(*e, c.edition) << c.name;
        }
    }
}

TEST(MapDescription, CommentNamesSourceEditionSystemCountsAndMaker)
{
    EXPECT_EQ(map_comment({"LSMD_CONT_LDREG_11650_202510.shp", "EPSG:5186"}, 1523, 1520),
              "원본 LSMD_CONT_LDREG_11650_202510.shp · 2025년 10월 판 · 좌표계 EPSG:5186 · 필지 "
              "1,523개 · 지번 1,520개 · "
                  + program_name_and_version());
    EXPECT_EQ(map_comment({"서울_11000.shp", ""}, 3, 0),
              "원본 서울_11000.shp · 필지 3개 · 지번 0개 · " + program_name_and_version());
    EXPECT_EQ(program_name_and_version().rfind("Vellaro Converter ", 0), 0u);
}

// Both engines get the same: the built-in writer's options and the Osmosis
// writer's arguments carry one box, centre, zoom and comment.
TEST(MapDescription, BothEnginesGetTheSameDescription)
{
    mapwriter::MapInput in;
    in.tags = {{"highway", "path"}, {"place", "locality"}};
    const double la[] = {37.5, 37.5, 37.6, 37.5};
    const double lo[] = {127.0, 127.1, 127.1, 127.0};
    in.add_way(la, lo, 4, 0);
    in.pois.push_back({37.55, 127.05, 1, "1-1", 1});
    const MapDescription d = describe_map(in, {"a_202510.shp", "EPSG:5179"}, {15, 17});
    ASSERT_TRUE(d.box);
    // The data's extent with the box's margin on every side.
    EXPECT_EQ(*d.box, (mapwriter::MicroBox {37499500, 126999500, 37600500, 127100500}));
    EXPECT_EQ(d.start_zoom, 15);
    EXPECT_NE(d.comment.find("필지 1개 · 지번 1개"), std::string::npos) << d.comment;

    mapwriter::MapOptions o;
    apply_description(d, o);
    EXPECT_EQ(o.min_lat, 37.4995);
    EXPECT_EQ(o.max_lon, 127.1005);
    ASSERT_TRUE(o.start_position && o.start_zoom);
    EXPECT_EQ(o.start_position->lat, 37550000);
    EXPECT_EQ(o.start_position->lon, 127050000);
    EXPECT_EQ(*o.start_zoom, 15);
    EXPECT_EQ(o.comment, d.comment);

    const auto args = osmosis_description_args(d);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0].first, "bbox=37.4995,126.9995,37.6005,127.1005");
    EXPECT_EQ(args[1].first, "map-start-position=37.55,127.05");
    EXPECT_EQ(args[2].first, "map-start-zoom=15");
    EXPECT_EQ(args[3], (std::pair<std::string, std::string> {"comment=", d.comment}));

    // No data: no box, nothing to start at; the comment still says what it is.
    const MapDescription empty = describe_map({}, {"b.shp", ""}, {});
    EXPECT_FALSE(empty.box);
    EXPECT_EQ(osmosis_description_args(empty).size(), 1u);
}
