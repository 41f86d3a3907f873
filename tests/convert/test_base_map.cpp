// Our maps beside a base map, as phone apps show them: a base map built by
// the real Osmosis from a small OSM file of roads and one of our maps in one
// MultiMapDataStore. Wherever our data is not, the base map's roads are
// drawn as if our map were not there (RETURN_FIRST with our map first, and
// RETURN_ALL); where it is, the shipped theme draws both.

#include "BuiltinMap.h"
#include "MapOutput.h"
#include "MapParts.h"
#include "MapScript.h"
#include "OsmWriter.h"
#include "OsmosisMap.h"
#include "Parts.h"
#include "RegionTable.h"
#include "RunContext.h"
#include "ShippedTheme.h"
#include "TagMapping.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace vellaro;

namespace {

// Our parcels around 종로구's centre; the base map's roads reach 12 km east.
constexpr double kLat = 37.5716;
constexpr double kLon = 126.9769;
// 10 km east of our data.
constexpr double kFarLon = kLon + 0.1134;

constexpr const char *kEntity
    = R"( version="1" timestamp="2025-01-01T00:00:00Z" uid="1" user="base" changeset="1")";

// An OSM file of roads: lines of latitude and longitude every 0.004 degrees
// over the whole area, alternately primary and residential, named.
void write_base_osm(const fs::path &osm)
{
    const double lat0 = kLat - 0.02, lat1 = kLat + 0.02, lon0 = kLon - 0.02, lon1 = kFarLon + 0.02;
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "  <bounds minlat=\"%.7f\" minlon=\"%.7f\" maxlat=\"%.7f\" maxlon=\"%.7f\"/>\n",
                  lat0, lon0, lat1, lon1);
    s += buf;
    long long node = 1;
    std::string ways;
    long long way = 1;
    const auto road = [&](double la0, double lo0, double la1, double lo1, int k) {
        const long long a = node++, b = node++;
        std::snprintf(buf, sizeof buf,
                      "  <node id=\"%lld\"%s lat=\"%.7f\" lon=\"%.7f\"/>\n"
                      "  <node id=\"%lld\"%s lat=\"%.7f\" lon=\"%.7f\"/>\n",
                      a, kEntity, la0, lo0, b, kEntity, la1, lo1);
        s += buf;
        std::snprintf(
            buf, sizeof buf,
            "  <way id=\"%lld\"%s>\n    <nd ref=\"%lld\"/>\n    <nd ref=\"%lld\"/>\n"
            "    <tag k=\"highway\" v=\"%s\"/>\n    <tag k=\"name\" v=\"%s%d\"/>\n  </way>\n",
            way++, kEntity, a, b, k % 2 ? "residential" : "primary", "대로", k);
        ways += buf;
    };
    int k = 0;
    for (double la = lat0; la <= lat1; la += 0.004)
        road(la, lon0, la, lon1, k++);
    for (double lo = lon0; lo <= lon1; lo += 0.004)
        road(lat0, lo, lat1, lo, k++);
    // A pond and a named quarter.
    const double pond[][2] = {{kLat - 0.0075, kLon + 0.0045},
                              {kLat - 0.0075, kLon + 0.0075},
                              {kLat - 0.0050, kLon + 0.0075},
                              {kLat - 0.0050, kLon + 0.0045}};
    const long long first = node;
    for (const auto &c : pond) {
        std::snprintf(buf, sizeof buf, "  <node id=\"%lld\"%s lat=\"%.7f\" lon=\"%.7f\"/>\n",
                      node++, kEntity, c[0], c[1]);
        s += buf;
    }
    std::snprintf(buf, sizeof buf,
                  "  <node id=\"%lld\"%s lat=\"%.7f\" lon=\"%.7f\">\n    <tag k=\"place\" "
                  "v=\"suburb\"/>\n    <tag k=\"name\" v=\"청운동\"/>\n  </node>\n",
                  node++, kEntity, kLat + 0.0058, kLon + 0.0060);
    s += buf;
    ways += "  <way id=\"" + std::to_string(way++) + "\"" + kEntity + ">\n";
    for (long long id = first; id < first + 4; ++id)
        ways += "    <nd ref=\"" + std::to_string(id) + "\"/>\n";
    ways += "    <nd ref=\"" + std::to_string(first)
        + "\"/>\n"
          "    <tag k=\"natural\" v=\"water\"/>\n  </way>\n";
    s += ways + "</osm>\n";
    write_text_file(osm, s);
}

// The base map by the real Osmosis with the map writer's own tag mapping.
fs::path build_base_map(const fs::path &dir)
{
    const fs::path osm = dir / "base.osm";
    fs::path map = dir / "base.map";
    write_base_osm(osm);
    const AppPaths runtime = AppPaths::under(VELLARO_RUNTIME_BASE);
    const auto [status, out] = test::run_command(
        "JAVACMD=" + test::sh_quote(path_to_utf8(runtime.local_java_path)) + " "
        + test::sh_quote(path_to_utf8(osmosis_launcher(runtime))) + " --read-xml "
        + test::sh_quote("file=" + path_to_utf8(osm)) + " compressionMethod=none --mapfile-writer "
        + test::sh_quote("file=" + path_to_utf8(map)) + " 2>&1");
    EXPECT_EQ(status, 0) << out;
    return map;
}

// Parcels in the four blocks around (kLat, kLon + east) that the base map's
// roads leave, 6 x 8 to a block, lot numbers ending in a land category.
FeatureTable parcels(double east = 0)
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    FeatureTable t;
    t.columns = {"JIBUN"};
    t.column_types = {ColumnType::Text};
    const char *codes[] = {"대", "전", "답", "임", "대", "도", "대"};
    int n = 0;
    for (const int bx : {-1, 0}) {
        for (const int by : {-1, 0}) {
            for (int i = 0; i < 6; ++i) {
                for (int j = 0; j < 8; ++j, ++n) {
                    const double lon0 = kLon + east + bx * 0.004 + 0.0003 + i * 0.00057;
                    const double lat0 = kLat + by * 0.004 + 0.0003 + j * 0.00042;
                    char wkt[300];
                    std::snprintf(wkt, sizeof wkt,
                                  "POLYGON((%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f))",
                                  lon0, lat0, lon0 + 0.00057, lat0, lon0 + 0.00057, lat0 + 0.00042,
                                  lon0, lat0 + 0.00042, lon0, lat0);
                    t.rows.push_back({Value {std::to_string(100 + n) + "-" + std::to_string(j + 1)
                                             + codes[(i * 3 + j) % 7]}});
                    t.geoms.push_back(shape_from_wkt(geos, wkt));
                }
            }
        }
    }
    t.crs = "EPSG:4326";
    return t;
}

struct OurMaps
{
    fs::path builtin;
    fs::path osmosis;
};

// Our map of the parcels (moved `east`) in the cadastral style, by both
// engines, named after `name`.
OurMaps build_ours(const fs::path &dir, const std::string &name = "ours", double east = 0)
{
    test::RecordingHost host;
    const std::string mapping = tag_mapping_content("cadastre", "parcel", "cadastre", "lot");
    const mapwriter::TagRules rules = tag_rules_of(mapping);
    write_text_file(dir / "mapping.xml", mapping);
    const MapTarget builtin = MapTarget::in_folder(dir, name + "_builtin");
    const MapBuildInputs osmosis
        = MapBuildInputs::in_folder(dir, name + "_osmosis", dir / "mapping.xml");
    MapInputBuilder parts({"cadastre", "parcel"}, {"cadastre", "lot"});
    write_osm(parcels(east), osmosis.merged_osm_path,
              {.name_column = "JIBUN",
               .line_style = {"cadastre", "parcel"},
               .point_style = {"cadastre", "lot"},
               .also = &parts},
              host.log_fn(), GeosContext::thread_local_instance());
    const RegionTable regions;
    const AppPaths paths = test::paths_with_runtime(dir);
    RunContext ctx(host, paths, regions);
    EXPECT_TRUE(build_map_builtin(builtin, parts.input(), rules, ctx))
        << testing::PrintToString(host.messages());
    EXPECT_TRUE(build_map_with_osmosis(osmosis, ctx, &parts.input(), &rules))
        << testing::PrintToString(host.messages());
    return {builtin.map, osmosis.final_map_path};
}

} // namespace

// 10 km from our data, at zooms 13, 15 and 17, the base map's roads are drawn
// exactly as without our map, whichever of our engines made it and with
// either policy. (With all of Korea as our map's box, RETURN_FIRST gave our
// empty tiles there: no road at all.)
TEST(BaseMap, OurMapLeavesTheBaseMapAloneWhereItHasNoData)
{
    const fs::path dir = test::scratch_dir("base_map_far");
    const fs::path base = build_base_map(dir);
    const OurMaps ours = build_ours(dir);
    for (const int zoom : {13, 15, 17}) {
        SCOPED_TRACE(zoom);
        test::RenderView view;
        view.lat = kLat;
        view.lon = kFarLon;
        view.zoom = zoom;
        view.maps = {base};
        const long long alone
            = test::render_ink(view, dir / ("alone" + std::to_string(zoom) + ".png"));
        EXPECT_GT(alone, 1000);
        for (const fs::path &our : {ours.builtin, ours.osmosis}) {
            for (const bool all : {false, true}) {
                SCOPED_TRACE(path_to_utf8(our.filename())
                             + (all ? " RETURN_ALL" : " RETURN_FIRST"));
                view.maps = {our, base};
                view.return_all = all;
                std::string failure;
                EXPECT_EQ(
                    test::render_ink(view,
                                     dir
                                         / (path_to_utf8(our.stem()) + (all ? "_all" : "_first")
                                            + std::to_string(zoom) + ".png"),
                                     &failure),
                    alone)
                    << failure;
            }
        }
    }
}

// A neighbouring region's map beside ours and the base map: under
// RETURN_FIRST with our map first, the neighbour's parcels are drawn where
// they are, as if our map were not there (in tiles that hold nothing of our
// map's box). With all of Korea as our map's box, our map answered for the
// neighbour's tiles: nothing of it showed.
TEST(BaseMap, OurMapLeavesANeighbouringMapAlone)
{
    const fs::path dir = test::scratch_dir("base_map_neighbour");
    const fs::path base = build_base_map(dir);
    const OurMaps ours = build_ours(dir);
    const OurMaps neighbour = build_ours(dir, "neighbour", 0.012);
    write_theme_files(dir);
    test::RenderView view;
    view.lat = kLat;
    view.lon = kLon + 0.012;
    view.zoom = 16;
    view.theme = path_to_utf8(dir / path_from_utf8(std::string(kThemeFileName)));
    view.return_all = false;
    view.maps = {neighbour.builtin, base};
    const long long alone = test::render_ink(view, dir / "neighbour_alone.png");
    EXPECT_GT(alone, 2000);
    for (const fs::path &our : {ours.builtin, ours.osmosis}) {
        SCOPED_TRACE(path_to_utf8(our.filename()));
        view.maps = {our, neighbour.builtin, base};
        EXPECT_EQ(test::render_ink(view, dir / (path_to_utf8(our.stem()) + "_first.png")), alone);
    }
}

// Over our data, with the shipped theme and RETURN_ALL: the parcels' outlines
// and lot numbers and the base map's roads, all drawn. With
// VELLARO_README_PICTURE=file.png the view is saved there too (the README's
// picture).
TEST(BaseMap, ShippedThemeDrawsParcelsOverTheBaseMap)
{
    const fs::path dir = test::scratch_dir("base_map_near");
    const fs::path base = build_base_map(dir);
    const OurMaps ours = build_ours(dir);
    write_theme_files(dir);
    test::RenderView view;
    view.lat = kLat;
    view.lon = kLon;
    view.zoom = 17;
    view.tiles = 4;
    view.theme = path_to_utf8(dir / path_from_utf8(std::string(kThemeFileName)));
    view.maps = {base};
    const long long roads = test::render_ink(view, dir / "roads.png");
    EXPECT_GT(roads, 1000);
    for (const fs::path &our : {ours.builtin, ours.osmosis}) {
        SCOPED_TRACE(path_to_utf8(our.filename()));
        view.maps = {our, base};
        const fs::path png = dir / (path_to_utf8(our.stem()) + "_over_base.png");
        const long long both = test::render_ink(view, png);
        // Outlines and lot numbers on top of the roads.
        EXPECT_GT(both, roads + 2000);
        view.maps = {our};
        view.what = "ways";
        EXPECT_GT(test::render_ink(view, dir / "outlines.png"), 2000);
        view.what = "pois";
        EXPECT_GT(test::render_ink(view, dir / "labels.png"), 1000);
        view.what = "all";
        if (const char *target = std::getenv("VELLARO_README_PICTURE");
            target && our == ours.builtin) {
            view.maps = {our, base};
            test::render_ink(view, target);
        }
    }
}
