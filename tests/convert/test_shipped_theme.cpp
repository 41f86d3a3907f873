// The render theme shipped with the maps: the files a run writes beside
// them, the zipped copy apps load, and its rules pasted into another theme
// (Mapsforge's default) drawing our parcels there too.

#include "Cadastre.h"
#include "MapBox.h"
#include "MapParts.h"
#include "MapWriter.h"
#include "Parts.h"
#include "ShippedTheme.h"
#include "TagMapping.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

using namespace vellaro;

namespace {

std::string bytes_of(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ShippedTheme, WrittenBesideTheMapsAndZipped)
{
    const fs::path dir = test::scratch_dir("shipped_theme_files");
    write_theme_files(dir);
    const std::string theme = bytes_of(dir / "vellaro-theme.xml");
    EXPECT_EQ(theme.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(theme.find("<stylemenu"), std::string::npos);
    for (const char *menu :
         {"value=\"경계\"", "value=\"지번\"", "지번을 지목 색으로", "지번을 한 색으로"})
        EXPECT_NE(theme.find(menu), std::string::npos) << menu;
    // The zip holds the same file, as unzip reads it.
    const auto [status, unzipped]
        = test::run_command("unzip -p " + test::sh_quote(path_to_utf8(dir / "vellaro-theme.zip"))
                            + " vellaro-theme.xml");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unzipped, theme);
    const auto [listed, names]
        = test::run_command("unzip -Z1 " + test::sh_quote(path_to_utf8(dir / "vellaro-theme.zip")));
    EXPECT_EQ(names, "vellaro-theme.xml\n");
    // The rules without the menu's categories.
    const std::string rules = bytes_of(dir / "vellaro-theme-rules.xml");
    EXPECT_NE(rules.find(R"(k="cadastre" v="parcel")"), std::string::npos);
    EXPECT_NE(rules.find(R"(k="jimok" v="대")"), std::string::npos);
    EXPECT_EQ(rules.find("cat="), std::string::npos);
    EXPECT_EQ(rules.find("<stylemenu"), std::string::npos);
    EXPECT_EQ(rules.find("highway"), std::string::npos);
    // One caption a lot: the one-colour rule, which would double it, is left out.
    EXPECT_EQ(rules.find("k=\"*\" v=\"*\">\n            <caption"), std::string::npos) << rules;
}

// Outlines come before every road rule (drawn under the roads), and every
// lot-number caption has a lower priority than any other label of the
// theme, so that street and place names win where they meet.
TEST(ShippedTheme, OutlinesUnderRoadsLotNumbersGiveWay)
{
    const std::string theme(shipped_theme_text());
    const std::size_t outlines = theme.find(R"(k="cadastre" v="parcel")");
    const std::size_t roads = theme.find(R"(k="highway")");
    ASSERT_NE(outlines, std::string::npos);
    ASSERT_NE(roads, std::string::npos);
    EXPECT_LT(outlines, roads);

    const std::size_t lots = theme.find(R"(k="cadastre" v="lot")");
    const std::size_t lots_end = theme.find("<!-- 지적도 규칙 끝 -->");
    const std::regex priority(R"re(priority="(-?[0-9]+)")re");
    int highest_lot = -1000, lowest_other = 1000, lot_captions = 0;
    for (auto it = std::sregex_iterator(theme.begin(), theme.end(), priority);
         it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<std::size_t>(it->position());
        const int p = std::stoi((*it)[1]);
        if (at > lots && at < lots_end) {
            highest_lot = std::max(highest_lot, p);
            ++lot_captions;
        } else {
            lowest_other = std::min(lowest_other, p);
        }
    }
    EXPECT_GT(lot_captions, 0);
    // natural=point's own small labels share the lowest priority; every
    // street and place name is above it.
    EXPECT_LE(highest_lot, lowest_other);
    EXPECT_LT(highest_lot, 0);
}

// Mapsforge's default theme draws nothing of a cadastral map; with the rules
// pasted in at its start, it draws the outlines and the lot numbers.
TEST(ShippedTheme, RulesMakeAnotherThemeDrawParcels)
{
    const fs::path dir = test::scratch_dir("shipped_theme_rules");
    const auto [status, default_theme] = test::run_command(
        "unzip -p /usr/share/java/mapsforge-themes.jar assets/mapsforge/default.xml");
    ASSERT_EQ(status, 0);
    std::string theme = default_theme;
    const std::size_t root = theme.find("<rendertheme");
    ASSERT_NE(root, std::string::npos);
    const std::size_t body = theme.find('>', root) + 1;
    theme.insert(body, "\n" + theme_rules_snippet());
    {
        std::ofstream out(dir / "default-with-rules.xml", std::ios::binary);
        out << theme;
    }

    const GeosContext &geos = GeosContext::thread_local_instance();
    FeatureTable t;
    t.columns = {"JIBUN"};
    t.column_types = {ColumnType::Text};
    for (int i = 0; i < 3; ++i) {
        const double lon = 127.0 + i * 0.0005;
        t.rows.push_back({Value {std::to_string(i + 1) + "-1대"}});
        t.geoms.push_back(shape_from_wkt(
            geos,
            "POLYGON((" + std::to_string(lon) + " 37.5," + std::to_string(lon + 0.0005) + " 37.5,"
                + std::to_string(lon + 0.0005) + " 37.5004," + std::to_string(lon) + " 37.5004,"
                + std::to_string(lon) + " 37.5))"));
    }
    t.crs = "EPSG:4326";
    MapInputBuilder parts(kParcelStyle, kLotStyle);
    walk_parts(t, "JIBUN", geos, parts);
    mapwriter::MapOptions o;
    mapwriter::set_map_area(o, *mapwriter::map_box_of(parts.input()));
    const fs::path map = dir / "parcels.map";
    mapwriter::write_map(map, parts.input(),
                         tag_rules_of(tag_mapping_content("cadastre", "parcel", "cadastre", "lot")),
                         o, geos);

    test::RenderView v;
    v.maps = {map};
    v.lat = 37.5002;
    v.lon = 127.00075;
    v.zoom = 17;
    v.tiles = 2;
    for (const auto &[theme_file, drawn] :
         {std::pair {std::string("default"), false},
          std::pair {path_to_utf8(dir / "default-with-rules.xml"), true}}) {
        SCOPED_TRACE(theme_file);
        v.theme = theme_file;
        for (const char *what : {"ways", "pois"}) {
            v.what = what;
            std::string failure;
            const long long ink = test::render_ink(v, dir / (std::string(what) + ".png"), &failure);
            ASSERT_GE(ink, 0) << failure;
            EXPECT_EQ(ink > 100, drawn) << what << " " << ink;
        }
    }
    // The shipped theme draws the lot numbers in either style of its menu.
    write_theme_files(dir);
    v.theme = path_to_utf8(dir / "vellaro-theme.xml");
    v.what = "pois";
    for (const char *style : {"jimok-colour", "one-colour"}) {
        v.style = style;
        EXPECT_GT(test::render_ink(v, dir / (std::string(style) + ".png")), 100) << style;
    }
}
