// Every style of the window drawn by the Mapsforge renderer (AWT, headless,
// labels in a Korean font) with the default theme and with the shipped
// theme: outlines and lot numbers appear exactly where the style's tooltip
// says they do, from the first zoom levels the user chose.

#include "Cadastre.h"
#include "ConversionRun.h"
#include "Fixtures.h"
#include "MapBox.h"
#include "MapParts.h"
#include "MapReader.h"
#include "MapWriter.h"
#include "OptionTables.h"
#include "Parts.h"
#include "RegionTable.h"
#include "TagMapping.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace vellaro;

namespace {

constexpr double kLat = 37.5716;
constexpr double kLon = 126.9769;

// 4 x 4 parcels of about 45 x 40 m around (kLat, kLon), lot numbers ending
// in a land category.
FeatureTable parcels()
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    FeatureTable t;
    t.columns = {"JIBUN"};
    t.column_types = {ColumnType::Text};
    const char *codes[] = {"대", "전", "답", "임"};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const double lon0 = kLon - 0.001 + i * 0.0005;
            const double lat0 = kLat - 0.0008 + j * 0.0004;
            char wkt[300];
            std::snprintf(wkt, sizeof wkt,
                          "POLYGON((%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f))", lon0,
                          lat0, lon0 + 0.0005, lat0, lon0 + 0.0005, lat0 + 0.0004, lon0,
                          lat0 + 0.0004, lon0, lat0);
            t.rows.push_back({Value {std::to_string(100 + 4 * i + j) + "-" + std::to_string(j + 1)
                                     + codes[(i + j) % 4]}});
            t.geoms.push_back(shape_from_wkt(geos, wkt));
        }
    }
    t.crs = "EPSG:4326";
    return t;
}

// The map of the parcels with the styles and zooms, by the built-in writer.
fs::path build(const fs::path &map, const TagPair &line, const TagPair &point, MapZooms zooms)
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    MapInputBuilder parts(line, point);
    walk_parts(parcels(), "JIBUN", geos, parts);
    mapwriter::MapOptions o;
    mapwriter::set_map_area(o, *mapwriter::map_box_of(parts.input()));
    mapwriter::write_map(
        map, parts.input(),
        tag_rules_of(tag_mapping_content(line.key, line.value, point.key, point.value, zooms)), o,
        geos);
    return map;
}

std::string shipped_theme()
{
    return std::string(VELLARO_SOURCE_DIR) + "/runtime/theme/vellaro-theme.xml";
}

long long ink(const fs::path &map, const std::string &theme, const std::string &what, int zoom)
{
    test::RenderView v;
    v.maps = {map};
    v.lat = kLat;
    v.lon = kLon;
    v.zoom = zoom;
    v.tiles = 3;
    v.theme = theme;
    v.what = what;
    std::string failure;
    const fs::path png = fs::path(map).replace_extension(
        (theme == "default" ? ".default." : ".shipped.") + what + std::to_string(zoom) + ".png");
    const long long n = test::render_ink(v, png, &failure);
    EXPECT_GE(n, 0) << failure;
    return n;
}

// Enough pixels to be a drawn outline or label, not a stray one.
constexpr long long kDrawn = 40;

} // namespace

// Each line style's outlines at zoom 17 and each point style's labels at
// zoom 17: drawn by a theme exactly when the style's looks say so.
TEST(MapStyles, EveryStyleDrawsWhatItsTooltipSays)
{
    const fs::path dir = test::scratch_dir("map_styles");
    const TagPair other_point {"place", "locality"};
    const TagPair other_line {"highway", "path"};
    for (const auto &[options, what] :
         {std::pair {&DEFAULT_LINE_OPTIONS, "ways"}, std::pair {&DEFAULT_POINT_OPTIONS, "pois"}}) {
        int n = 0;
        for (const StyleOption &o : *options) {
            SCOPED_TRACE(o.label);
            const bool line = options == &DEFAULT_LINE_OPTIONS;
            const fs::path map = build(dir / (std::string(what) + std::to_string(n++) + ".map"),
                                       line ? o.tag : other_line, line ? other_point : o.tag, {});
            const long long by_default = ink(map, "default", what, 17);
            const long long by_shipped = ink(map, shipped_theme(), what, 17);
            EXPECT_EQ(by_default >= kDrawn, !o.looks.default_theme.empty()) << by_default;
            EXPECT_EQ(by_shipped >= kDrawn, !o.looks.shipped_theme.empty()) << by_shipped;
            EXPECT_TRUE(by_default == 0 || by_default >= kDrawn) << by_default;
            EXPECT_TRUE(by_shipped == 0 || by_shipped >= kDrawn) << by_shipped;
        }
    }
}

// The first zooms the user chose: with the shipped theme, outlines appear
// from the outline zoom and not a level before it, lot numbers from the
// label zoom and not a level before it.
TEST(MapStyles, ChosenZoomsDecideWhereOutlinesAndLotNumbersStart)
{
    const fs::path dir = test::scratch_dir("map_style_zooms");
    for (const MapZooms zooms : {MapZooms {13, 16}, MapZooms {15, 17}, MapZooms {16, 18}}) {
        SCOPED_TRACE(std::to_string(zooms.outlines) + "/" + std::to_string(zooms.labels));
        const fs::path map = build(dir / ("z" + std::to_string(zooms.outlines) + ".map"),
                                   kParcelStyle, kLotStyle, zooms);
        EXPECT_EQ(ink(map, shipped_theme(), "ways", zooms.outlines - 1), 0);
        EXPECT_GE(ink(map, shipped_theme(), "ways", zooms.outlines), kDrawn);
        EXPECT_EQ(ink(map, shipped_theme(), "pois", zooms.labels - 1), 0);
        EXPECT_GE(ink(map, shipped_theme(), "pois", zooms.labels), kDrawn);
    }
}

// A run with the cadastral pair and first zooms 15 and 17, by either
// engine: the maps it writes start there (the header's start zoom too), as
// the log line of the tag mapping says. (The run's own tag rules once kept
// 13 and 16 whatever was chosen.)
TEST(MapStyles, ARunsMapsFollowTheChosenZooms)
{
    for (const EngineChoice engine : {EngineChoice::Builtin, EngineChoice::Osmosis}) {
        const fs::path base
            = test::scratch_dir(std::string("map_style_run_")
                                + (engine == EngineChoice::Builtin ? "builtin" : "osmosis"));
        const fs::path work = base / "work";
        fs::create_directories(work);
        fixtures::write_fixture(
            work / "LSMD_11000.shp",
            fixtures::cadastral_layer(Encoding::Utf8, 5186, true, {"11000"}, 4));
        RunSettings s;
        s.engine = engine;
        s.target_dir = path_to_utf8(work);
        s.shp_files = {"LSMD_11000.shp"};
        s.sel_name = "JIBUN";
        s.line_style = kParcelStyle;
        s.point_style = kLotStyle;
        s.outline_zoom = 15;
        s.label_zoom = 17;
        test::RecordingHost host;
        const RunOutcome outcome
            = run_process(s, test::paths_with_runtime(base), test::default_regions(), host);
        ASSERT_EQ(outcome.converted, 1) << testing::PrintToString(host.messages());
        EXPECT_EQ(host.messages().front(), "⚙️ 매핑 생성 완료 (Line: 15+, Point: 17+)");
        const fs::path map = work / "서울특별시_11000.map";
        const std::vector<std::string> header = test::map_header(map);
        EXPECT_NE(std::find(header.begin(), header.end(), "zoom 15"), header.end())
            << testing::PrintToString(header);
        const mapwriter::MapReader reader(map);
        test::RenderView v;
        v.maps = {map};
        v.lat = mapwriter::from_microdegrees(reader.header().start_position->first);
        v.lon = mapwriter::from_microdegrees(reader.header().start_position->second);
        v.tiles = 3;
        v.theme = shipped_theme();
        for (const auto &[what, first] : {std::pair {"ways", 15}, std::pair {"pois", 17}}) {
            SCOPED_TRACE(what);
            v.what = what;
            v.zoom = first - 1;
            EXPECT_EQ(test::render_ink(v, base / "before.png"), 0);
            v.zoom = first;
            EXPECT_GE(test::render_ink(v, base / "from.png"), kDrawn);
        }
    }
}
