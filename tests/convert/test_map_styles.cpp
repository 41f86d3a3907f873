// Every style of the window drawn by the Mapsforge renderer (AWT, headless,
// labels in a Korean font) with the default theme and with the shipped
// theme: outlines and lot numbers appear exactly where the style's tooltip
// says they do, from the first zoom levels the user chose.

#include "Cadastre.h"
#include "MapBox.h"
#include "MapWriter.h"
#include "MapParts.h"
#include "OptionTables.h"
#include "Parts.h"
#include "TagMapping.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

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
    const long long n = test::render_ink(v, fs::path(map).replace_extension(theme == "default" ? ".default.png" : ".shipped.png"), &failure);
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
    for (const auto &[options, what] : {std::pair {&DEFAULT_LINE_OPTIONS, "ways"},
                                        std::pair {&DEFAULT_POINT_OPTIONS, "pois"}}) {
        int n = 0;
        for (const StyleOption &o : *options) {
            SCOPED_TRACE(o.label);
            const bool line = options == &DEFAULT_LINE_OPTIONS;
            const fs::path map = build(dir / (std::string(what) + std::to_string(n++) + ".map"),
                                       line ? o.tag : other_line, line ? other_point : o.tag, {});
            const long long by_default = ink(map, "default", what, 17);
            const long long by_shipped = ink(map, shipped_theme(), what, 17);
            std::printf("%s %s default %lld shipped %lld\n", what, o.label.c_str(), by_default, by_shipped);
            EXPECT_EQ(by_default >= kDrawn, !o.looks.default_theme.empty()) << by_default;
            EXPECT_EQ(by_shipped >= kDrawn, !o.looks.shipped_theme.empty()) << by_shipped;
            EXPECT_TRUE(by_default == 0 || by_default >= kDrawn) << by_default;
            EXPECT_TRUE(by_shipped == 0 || by_shipped >= kDrawn) << by_shipped;
        }
    }
}
