// The cadastral style pair: the land category a lot value ends in, as the
// OSM file, the built-in engine's input and the tag mapping carry it, and
// the first zoom levels the tag mapping gives.

#include "Cadastre.h"
#include "MapParts.h"
#include "OsmWriter.h"
#include "TagMapping.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace vellaro;

TEST(Cadastre, LandCategoryIsTheLastLetterOfTheLotValue)
{
    const struct
    {
        const char *lot;
        const char *category; // nullptr: none
    } cases[] = {
        {"123-4대", "대"}, {"산 12-3임", "임"}, {"7전 ", "전"},    {"45도\t", "도"},
        {"1-1잡", "잡"},   {"123-4", nullptr},  {"대구", "구"},    {"가나다", nullptr},
        {"", nullptr},     {"대", "대"},        {"12-3 답", "답"}, {"5a", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<std::string> got = land_category_of(c.lot);
        EXPECT_EQ(got.has_value(), c.category != nullptr) << c.lot;
        if (got && c.category) {
            EXPECT_EQ(*got, c.category) << c.lot;
        }
    }
    EXPECT_EQ(land_category_codes().size(), 28u);
}

// With the lot style, each named point carries "jimok" with its category in
// the OSM file and in the built-in engine's input; with another style, none.
TEST(Cadastre, LotPointsCarryTheirCategory)
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    FeatureTable t;
    t.columns = {"JIBUN"};
    for (const char *name : {"12-3대", "45", "산7임"}) {
        t.rows.push_back({Value {std::string(name)}});
        t.geoms.push_back(
            shape_from_wkt(geos, "POLYGON((127 37,127.001 37,127.001 37.001,127 37))"));
    }
    const fs::path dir = test::scratch_dir("cadastre_points");
    const LogFn quiet = [](const std::string &, LogTag) {};
    for (const bool lot : {true, false}) {
        const TagPair point = lot ? kLotStyle : TagPair {"place", "locality"};
        MapInputBuilder parts(kParcelStyle, point);
        write_osm(t, dir / "p.osm",
                  {.name_column = "JIBUN",
                   .line_style = kParcelStyle,
                   .point_style = point,
                   .also = &parts},
                  quiet, geos);
        std::ifstream file(dir / "p.osm", std::ios::binary);
        const std::string osm((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(osm.find(R"(<tag k="jimok" v="대"/>)") != std::string::npos, lot);
        EXPECT_EQ(osm.find(R"(<tag k="jimok" v="임"/>)") != std::string::npos, lot);
        EXPECT_NE(osm.find(R"(<tag k="cadastre" v="parcel"/>)"), std::string::npos);
        const mapwriter::MapInput &in = parts.input();
        ASSERT_EQ(in.pois.size(), 3u);
        const auto category = [&](std::size_t i) -> std::string {
            const std::uint16_t t2 = in.pois[i].second_tag;
            if (t2 == mapwriter::MapInput::kNoTag)
                return "";
            return in.tags[t2].key + "=" + in.tags[t2].value;
        };
        EXPECT_EQ(category(0), lot ? "jimok=대" : "");
        EXPECT_EQ(category(1), "");
        EXPECT_EQ(category(2), lot ? "jimok=임" : "");
    }
}

// The first zoom levels go into every rule of their kind and the file's
// default; the lot style adds a rule per land category after the name.
TEST(Cadastre, TagMappingFollowsTheChosenZooms)
{
    const std::string text = tag_mapping_content("cadastre", "parcel", "cadastre", "lot", {15, 17});
    EXPECT_NE(text.find(R"(<tag-mapping default-zoom-appear="15">)"), std::string::npos);
    EXPECT_NE(text.find(R"(<osm-tag key="cadastre" value="parcel" zoom-appear="15"/>)"),
              std::string::npos);
    EXPECT_NE(text.find(R"(<osm-tag key="name" value="*" zoom-appear="17"/>)"
                        "\n"
                        R"(        <osm-tag key="jimok" value="전" zoom-appear="17"/>)"),
              std::string::npos);
    const mapwriter::TagRules rules = tag_rules_of(text);
    ASSERT_EQ(rules.ways.size(), 4u);
    ASSERT_EQ(rules.pois.size(), 2u + 28u);
    for (const mapwriter::TagRule &r : rules.ways)
        EXPECT_EQ(r.zoom_appear, 15) << r.key;
    for (const mapwriter::TagRule &r : rules.pois)
        EXPECT_EQ(r.zoom_appear, 17) << r.key;
    EXPECT_EQ(tag_rules_of(tag_mapping_content("highway", "path", "place", "locality")).pois.size(),
              2u);
}
