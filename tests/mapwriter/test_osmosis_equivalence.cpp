// The built-in map engine against the Osmosis build of the same parts: both
// maps read back with the Mapsforge reader, tile by tile at zooms 12 to 21.
// Points must be equal; outline segments equal within 2 microdegrees (the
// pieces of outlines cut at tile edges may be split differently, so the
// segments of each tile are compared as sets). Each tile holds its points and
// outlines in the same order in both maps (renderers place labels in that
// order), and the built-in reader answers every query as the Mapsforge
// reader does, on both maps.

#include "BuiltinMap.h"
#include "Cadastre.h"
#include "FeatureTable.h"
#include "MapParts.h"
#include "MapReader.h"
#include "OsmWriter.h"
#include "OsmosisMap.h"
#include "ReaderDump.h"
#include "RegionTable.h"
#include "RunContext.h"
#include "TagMapping.h"
#include "TestSupport.h"
#include "TileMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

using namespace vellaro;

namespace {

struct Area
{
    double min_lat, min_lon, max_lat, max_lon;
};

const TagPair kLine {"highway", "path"};
const TagPair kPoint {"place", "locality"};

FeatureTable table_of(const std::vector<std::pair<std::string, std::string>> &parcels)
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    FeatureTable t;
    t.columns = {"JIBUN"};
    t.column_types = {ColumnType::Text};
    for (const auto &[wkt, name] : parcels) {
        t.rows.push_back({name.empty() ? Value {} : Value {name}});
        t.geoms.push_back(shape_from_wkt(geos, wkt));
    }
    t.crs = "EPSG:4326";
    return t;
}

std::string rectangle(double lon0, double lat0, double lon1, double lat1)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "POLYGON((%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f))",
                  lon0, lat0, lon1, lat0, lon1, lat1, lon0, lat1, lon0, lat0);
    return buf;
}

// The two maps of one table: "osmosis.map" by the real Osmosis build and
// "native.map" by the built-in engine, from one walk over the table.
struct BothMaps
{
    fs::path osmosis;
    fs::path native;
    bool osmosis_ok = false;
    bool native_ok = false;
    std::vector<std::string> log;
};

BothMaps build_both(const std::string &name, const FeatureTable &table, const TagPair &line = kLine,
                    const TagPair &point = kPoint)
{
    const fs::path dir = test::scratch_dir(name);
    test::RecordingHost host;
    const std::optional<fs::path> mapping = generate_mapping(
        dir / "tag-mapping-run.xml", line.key, line.value, point.key, point.value, host.log_fn());
    // Both maps of one source file.
    const MapOrigin source {"LSMD_CONT_LDREG_11110_202510.shp", "EPSG:4326"};
    MapBuildInputs osm = MapBuildInputs::in_folder(dir, "osmosis", *mapping);
    osm.source = source;
    MapTarget native = MapTarget::in_folder(dir, "native");
    native.source = source;
    const mapwriter::TagRules rules
        = tag_rules_of(tag_mapping_content(line.key, line.value, point.key, point.value));
    MapInputBuilder parts(line, point);
    write_osm(table, osm.merged_osm_path,
              {.name_column = "JIBUN", .line_style = line, .point_style = point, .also = &parts},
              host.log_fn(), GeosContext::thread_local_instance());
    BothMaps m;
    m.osmosis = osm.final_map_path;
    m.native = native.map;
    const RegionTable regions;
    const AppPaths paths = test::paths_with_runtime(dir);
    RunContext ctx(host, paths, regions);
    m.osmosis_ok = build_map_with_osmosis(osm, ctx, &parts.input(), &rules);
    m.native_ok = build_map_builtin(native, parts.input(), rules, ctx);
    m.log = host.messages();
    return m;
}

// ---------------------------------------------------------------- comparison

struct Segment
{
    std::array<long long, 4> c;
};

// "S z x y tags a b c d" lines grouped by everything before the coordinates.
std::map<std::string, std::vector<Segment>> segments_of(const std::vector<std::string> &dump)
{
    std::map<std::string, std::vector<Segment>> out;
    for (const std::string &line : dump) {
        if (line.rfind("S ", 0) != 0)
            continue;
        std::istringstream in(line);
        std::string s, z, x, y, tags;
        Segment seg;
        in >> s >> z >> x >> y >> tags >> seg.c[0] >> seg.c[1] >> seg.c[2] >> seg.c[3];
        if (seg.c[0] == seg.c[2] && seg.c[1] == seg.c[3])
            continue; // a repeated node draws nothing
        std::string key = z;
        key.append(" ").append(x).append(" ").append(y).append(" ").append(tags);
        out[key].push_back(seg);
    }
    return out;
}

bool near(const Segment &a, const Segment &b, long long tolerance)
{
    const auto close = [&](int i, int j) { return std::llabs(a.c[i] - b.c[j]) <= tolerance; };
    return (close(0, 0) && close(1, 1) && close(2, 2) && close(3, 3))
        || (close(0, 2) && close(1, 3) && close(2, 0) && close(3, 1));
}

// Segments of `from` with no segment of `to` within the tolerance, per tile.
std::vector<std::string> unmatched(const std::map<std::string, std::vector<Segment>> &from,
                                   const std::map<std::string, std::vector<Segment>> &to,
                                   const char *label)
{
    std::vector<std::string> missing;
    for (const auto &[tile, segs] : from) {
        const auto it = to.find(tile);
        for (const Segment &s : segs) {
            bool found = false;
            if (it != to.end())
                for (const Segment &t : it->second)
                    found = found || near(s, t, 2);
            if (!found)
                missing.push_back(std::string(label) + " " + tile + " " + std::to_string(s.c[0])
                                  + " " + std::to_string(s.c[1]) + " " + std::to_string(s.c[2])
                                  + " " + std::to_string(s.c[3]));
        }
    }
    return missing;
}

std::vector<std::string> lines_starting(const std::vector<std::string> &dump, char kind)
{
    std::vector<std::string> out;
    for (const std::string &l : dump)
        if (!l.empty() && l[0] == kind)
            out.push_back(l);
    return out;
}

// What each tile of a map holds, in the file's order: points as
// "lat lon name", outlines as the mean of their vertices.
struct TileLists
{
    std::vector<std::string> points;
    std::vector<std::pair<double, double>> outlines;
};

std::map<std::tuple<std::size_t, int, int>, TileLists> tile_lists(const fs::path &map)
{
    std::map<std::tuple<std::size_t, int, int>, TileLists> out;
    const mapwriter::MapReader reader(map);
    const auto faults = reader.read_tiles([&](const mapwriter::ReadTile &t) {
        TileLists &l = out[{t.subfile, t.x, t.y}];
        for (const mapwriter::ReadPoi &p : t.pois)
            l.points.push_back(std::to_string(p.lat) + " " + std::to_string(p.lon) + " "
                               + std::string(p.name));
        for (const mapwriter::ReadWay &w : t.ways) {
            double lat = 0;
            double lon = 0;
            std::size_t n = 0;
            for (std::uint32_t r = t.rings_of(w).first; r < t.rings_of(w).second; ++r)
                for (std::uint32_t i = 0; i < t.rings[r].nodes; ++i, ++n) {
                    const std::size_t at = 2 * (std::size_t {t.rings[r].first} + i);
                    lat += t.coords[at];
                    lon += t.coords[at + 1];
                }
            l.outlines.emplace_back(lat / static_cast<double>(n), lon / static_cast<double>(n));
        }
    });
    EXPECT_TRUE(faults.empty());
    return out;
}

// Tiles whose points differ in order, or whose k-th outline in one map is not
// the nearest to the k-th outline in the other.
std::vector<std::string> order_differences(const fs::path &java_map, const fs::path &our_map)
{
    const auto java = tile_lists(java_map);
    const auto ours = tile_lists(our_map);
    std::vector<std::string> out;
    for (const auto &[key, j] : java) {
        const std::string where
            = std::to_string(std::get<1>(key)) + "/" + std::to_string(std::get<2>(key));
        const auto it = ours.find(key);
        if (it == ours.end()) {
            out.push_back(where + " only in the Osmosis map");
            continue;
        }
        const TileLists &o = it->second;
        if (j.points != o.points)
            out.push_back(where + " points");
        if (j.outlines.size() != o.outlines.size()) {
            out.push_back(where + " outline count");
            continue;
        }
        for (std::size_t k = 0; k < o.outlines.size(); ++k) {
            std::size_t nearest = 0;
            double best = 1e300;
            for (std::size_t i = 0; i < j.outlines.size(); ++i) {
                const double d = std::hypot(j.outlines[i].first - o.outlines[k].first,
                                            j.outlines[i].second - o.outlines[k].second);
                if (d < best) {
                    best = d;
                    nearest = i;
                }
            }
            if (nearest != k) {
                out.push_back(where + " outline " + std::to_string(k));
                break;
            }
        }
    }
    return out;
}

void expect_same_through_reader(const BothMaps &m, const Area &a)
{
    ASSERT_TRUE(m.osmosis_ok) << testing::PrintToString(m.log);
    ASSERT_TRUE(m.native_ok) << testing::PrintToString(m.log);
    const auto java = test::dump_map(m.osmosis, a.min_lat, a.min_lon, a.max_lat, a.max_lon, 12, 21);
    const auto ours = test::dump_map(m.native, a.min_lat, a.min_lon, a.max_lat, a.max_lon, 12, 21);
    ASSERT_FALSE(java.empty());
    ASSERT_EQ(java.front().rfind("MapDump failed", 0), std::string::npos) << java.front();
    ASSERT_EQ(ours.front().rfind("MapDump failed", 0), std::string::npos) << ours.front();
    // Points: tags, names and positions, tile by tile.
    EXPECT_EQ(lines_starting(java, 'P'), lines_starting(ours, 'P'));
    // Ways per tile query: the same tile assignment and sub-tile bitmaps.
    EXPECT_EQ(lines_starting(java, 'W'), lines_starting(ours, 'W'));
    const auto java_segments = segments_of(java);
    const auto our_segments = segments_of(ours);
    EXPECT_EQ(std::vector<std::string> {}, unmatched(java_segments, our_segments, "only Osmosis:"));
    EXPECT_EQ(std::vector<std::string> {}, unmatched(our_segments, java_segments, "only native:"));
    // The same objects in the same order within each tile.
    EXPECT_EQ(std::vector<std::string> {}, order_differences(m.osmosis, m.native));
    // The same header: box, start position and zoom, comment (the makers differ).
    const auto header = [](const fs::path &map) {
        std::vector<std::string> lines = test::map_header(map);
        std::erase_if(lines, [](const std::string &l) { return l.rfind("created ", 0) == 0; });
        return lines;
    };
    const std::vector<std::string> java_header = header(m.osmosis);
    EXPECT_EQ(java_header, header(m.native));
    EXPECT_EQ(java_header.size(), 4u) << testing::PrintToString(java_header);
    // The built-in reader answers each query as the Mapsforge reader does.
    EXPECT_EQ(java,
              test::reader_dump_map(m.osmosis, a.min_lat, a.min_lon, a.max_lat, a.max_lon, 12, 21));
    EXPECT_EQ(ours,
              test::reader_dump_map(m.native, a.min_lat, a.min_lon, a.max_lat, a.max_lon, 12, 21));
}

// A z14 tile edge of longitude that 7 decimals hold exactly, and the
// nearest z14 tile edge of latitude.
const double kEdgeLon = mapwriter::tile_x_to_longitude(13952, 14); // 126.5625
const double kEdgeLat = mapwriter::tile_y_to_latitude(6348, 14); // 37.50972584...

// Parcels in a grid over the corner of four z14 tiles (crossing the
// longitude edge, the latitude edge and the 20 m enlarged edges), a long
// parcel across three tiles, a tall one across two, and a U-shaped one whose
// cut leaves two pieces in one tile.
std::vector<std::pair<std::string, std::string>> edge_parcels()
{
    std::vector<std::pair<std::string, std::string>> parcels;
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 10; ++j) {
            const double lon0 = kEdgeLon - 0.0036 + i * 0.0006 + 0.0000013 * j;
            const double lat0 = kEdgeLat - 0.0025 + j * 0.0005 + 0.0000007 * i;
            // A pentagon: a rectangle with one vertex pushed out on its top edge.
            char buf[400];
            std::snprintf(buf, sizeof buf,
                          "POLYGON((%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f))",
                          lon0, lat0, lon0 + 0.00055, lat0, lon0 + 0.00055, lat0 + 0.00045,
                          lon0 + 0.0003, lat0 + 0.00049, lon0, lat0 + 0.00045, lon0, lat0);
            parcels.emplace_back(buf, std::to_string(i) + "-" + std::to_string(j));
        }
    }
    parcels.emplace_back(rectangle(kEdgeLon - 0.0300001, kEdgeLat - 0.0040003, kEdgeLon + 0.0250007,
                                   kEdgeLat - 0.0037001),
                         "산 12-3");
    parcels.emplace_back(rectangle(kEdgeLon + 0.0010001, kEdgeLat - 0.0150003, kEdgeLon + 0.0013007,
                                   kEdgeLat + 0.0120001),
                         "가나다");
    char u[400];
    std::snprintf(
        u, sizeof u,
        "POLYGON((%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f "
        "%.7f,%.7f %.7f))",
        kEdgeLon + 0.0030, kEdgeLat - 0.0020, kEdgeLon + 0.0060, kEdgeLat - 0.0020,
        kEdgeLon + 0.0060, kEdgeLat + 0.0020, kEdgeLon + 0.0050, kEdgeLat + 0.0020,
        kEdgeLon + 0.0050, kEdgeLat - 0.0010, kEdgeLon + 0.0040, kEdgeLat - 0.0010,
        kEdgeLon + 0.0040, kEdgeLat + 0.0020, kEdgeLon + 0.0030, kEdgeLat + 0.0020,
        kEdgeLon + 0.0030, kEdgeLat - 0.0020);
    parcels.emplace_back(u, "U");

    return parcels;
}

} // namespace

// The parcels of edge_parcels through both engines.
TEST(OsmosisEquivalence, ParcelsAcrossTileEdgesReadTheSame)
{
    const std::vector<std::pair<std::string, std::string>> parcels = edge_parcels();
    const BothMaps m = build_both("equivalence_tile_edges", table_of(parcels));
    const Area area {kEdgeLat - 0.0030, kEdgeLon - 0.0040, kEdgeLat + 0.0025, kEdgeLon + 0.0065};
    expect_same_through_reader(m, area);

    // Drawn by the Mapsforge renderer at zooms 16 and 18, labels included
    // (placed in the tiles' order, those that collide dropped), both maps
    // give the same pictures.
    const fs::path pictures = m.native.parent_path() / "pictures";
    for (const int zoom : {16, 18}) {
        SCOPED_TRACE(zoom);
        for (const char *engine : {"osmosis", "native"}) {
            const auto out = test::render_map(
                engine == std::string("osmosis") ? m.osmosis : m.native, area.min_lat, area.min_lon,
                area.max_lat, area.max_lon, zoom, pictures / engine);
            ASSERT_TRUE(out.empty() || out.front().find("failed") == std::string::npos)
                << testing::PrintToString(out);
        }
    }
    std::size_t compared = 0;
    for (const auto &e : fs::directory_iterator(pictures / "osmosis")) {
        const auto bytes = [](const fs::path &p) {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const fs::path ours = pictures / "native" / e.path().filename();
        ASSERT_TRUE(fs::exists(ours)) << ours;
        EXPECT_EQ(bytes(e.path()) == bytes(ours), true)
            << "picture differs: " << e.path().filename();
        ++compared;
    }
    EXPECT_EQ(compared, 6u + 48u); // 3 x 2 tiles at zoom 16, 8 x 6 at zoom 18
}

// The cadastral style: outlines of a key the Osmosis build takes for areas
// when closed, and lot points with a second tag, their land category, which
// both writers keep in the mapping file's order.
TEST(OsmosisEquivalence, CadastreStyleReadsTheSame)
{
    std::vector<std::pair<std::string, std::string>> parcels = edge_parcels();
    const char *codes[] = {"대", "전", "임", "", "답"};
    for (std::size_t i = 0; i < parcels.size(); ++i)
        parcels[i].second += codes[i % 5];
    const BothMaps m
        = build_both("equivalence_cadastre", table_of(parcels), kParcelStyle, kLotStyle);
    const Area area {kEdgeLat - 0.0030, kEdgeLon - 0.0040, kEdgeLat + 0.0025, kEdgeLon + 0.0065};
    expect_same_through_reader(m, area);
    const auto points
        = test::read_map(m.osmosis, area.min_lat, area.min_lon, area.max_lat, area.max_lon);
    EXPECT_NE(std::find_if(points.begin(), points.end(),
                           [](const std::string &l) {
                               return l.rfind("POI cadastre=lot;jimok=대;name=", 0) == 0;
                           }),
              points.end())
        << testing::PrintToString(points);
}

// Awkward input, each through both engines: the built-in one must give what
// the Osmosis build gives. (Two more cases, a ring over the reader's node
// limit and a tile over its block limit, make the Osmosis build write tiles
// the reader rejects; the built-in engine's answer to them is tested in
// test_map_writer.cpp.)
TEST(OsmosisEquivalence, AwkwardInputReadsTheSame)
{
    const double west
        = mapwriter::tile_x_to_longitude(mapwriter::longitude_to_tile_x(124.0, 14), 14);
    const double south
        = mapwriter::tile_y_to_latitude(mapwriter::latitude_to_tile_y(33.0, 14) + 1, 14);
    const double lon = kEdgeLon;
    const double lat = kEdgeLat;
    char repeated[400];
    std::snprintf(
        repeated, sizeof repeated,
        "POLYGON((%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f))",
        lon - 0.0004, lat - 0.0003, lon - 0.0004, lat - 0.0003, lon + 0.0004, lat - 0.0003,
        lon + 0.0004, lat + 0.0003, lon + 0.0004, lat + 0.0003, lon - 0.0004, lat + 0.0003,
        lon - 0.0004, lat - 0.0003);
    char bowtie[400];
    std::snprintf(bowtie, sizeof bowtie,
                  "POLYGON((%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f))", lon - 0.0005,
                  lat - 0.0004, lon + 0.0005, lat + 0.0004, lon + 0.0005, lat - 0.0004,
                  lon - 0.0005, lat + 0.0004, lon - 0.0005, lat - 0.0004);
    char speck[400];
    std::snprintf(speck, sizeof speck, "POLYGON((%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f))",
                  lon + 0.0010001, lat + 0.0010001, lon + 0.0010004, lat + 0.0010001,
                  lon + 0.0010004, lat + 0.0010004, lon + 0.0010001, lat + 0.0010001);
    const std::string long_name = "가나다라마바사아자차카타파하거너더러머버서어저처커터퍼허고노";

    struct Case
    {
        const char *name;
        std::vector<std::pair<std::string, std::string>> parcels;
        Area area;
    };
    const Area near_edge {lat - 0.002, lon - 0.002, lat + 0.002, lon + 0.002};
    const Case cases[] = {
        {"repeated points", {{repeated, "1"}}, near_edge},
        {"self-crossing outline", {{bowtie, "2"}}, near_edge},
        {"ring that falls onto one microdegree",
         {{speck, "3"}, {rectangle(lon + 0.0002, lat + 0.0002, lon + 0.0006, lat + 0.0006), "4"}},
         near_edge},
        {"very long names",
         {{rectangle(lon - 0.0003, lat + 0.0001, lon + 0.0003, lat + 0.0005), long_name},
          {rectangle(lon - 0.0003, lat - 0.0005, lon + 0.0003, lat - 0.0001),
           std::string(200, 'x') + " & <y>"}},
         near_edge},
        {"label point and vertices on tile edges",
         {{rectangle(lon - 0.0002, lat - 0.0002, lon + 0.0002, lat + 0.0001), "5"},
          {rectangle(lon, lat + 0.0003, lon + 0.0004, lat + 0.0006), "6"}},
         near_edge},
        {"parcel across the edge of the map's grid",
         {{rectangle(west - 0.0010001, south - 0.0010003, west + 0.0010007, south + 0.0010009),
           "7"}},
         {south - 0.002, west - 0.002, south + 0.002, west + 0.002}},
        {"parcel outside the map beside one inside",
         {{rectangle(123.5, 37.5, 123.5004, 37.5004), "8"},
          {rectangle(lon + 0.0001, lat + 0.0001, lon + 0.0005, lat + 0.0005), "9"}},
         near_edge},
        {"every parcel outside the map",
         {{rectangle(127.0, 45.0, 127.0004, 45.0004), "10"}},
         {42.9, 126.9, 43.0, 127.1}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BothMaps m
            = build_both("equivalence_awkward_" + std::to_string(n++), table_of(c.parcels));
        expect_same_through_reader(m, c.area);
    }
}

// An outline of 40,000 points inside one tile: the Osmosis build writes it
// as one ring, which the Mapsforge reader refuses, so that tile cannot be
// read. The map is no success: the log says what is wrong and the file is
// set aside. The built-in engine writes the ring in pieces and succeeds.
TEST(OsmosisEquivalence, MapWithAnUnreadableTileFails)
{
    const double lat
        = (mapwriter::tile_y_to_latitude(6348, 14) + mapwriter::tile_y_to_latitude(6349, 14)) / 2;
    const double lon
        = (mapwriter::tile_x_to_longitude(13972, 14) + mapwriter::tile_x_to_longitude(13973, 14))
        / 2;
    constexpr int kNodes = 40000;
    std::string wkt = "POLYGON((";
    char buf[64];
    for (int i = 0; i <= kNodes; ++i) {
        const double t = 2 * M_PI * (i % kNodes) / kNodes;
        std::snprintf(buf, sizeof buf, "%s%.7f %.7f", i ? "," : "", lon + 0.0090 * std::cos(t),
                      lat + 0.0070 * std::sin(t));
        wkt += buf;
    }
    wkt += "))";
    const BothMaps m = build_both("equivalence_long_ring", table_of({{wkt, "1-1"}}));
    EXPECT_FALSE(m.osmosis_ok);
    EXPECT_TRUE(m.native_ok) << testing::PrintToString(m.log);
    const auto has = [&](const std::string &text) {
        return std::any_of(m.log.begin(), m.log.end(),
                           [&](const std::string &l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("❌ [실패] 지도를 다시 읽어 보니 온전하지 않습니다"))
        << testing::PrintToString(m.log);
    EXPECT_TRUE(has("   - 타일 1개를 읽을 수 없습니다: 선 하나의 점이 "))
        << testing::PrintToString(m.log);
    EXPECT_TRUE(has("개 — 최대 32,767개 (확대 수준 14의 타일 13972/6348)"));
    EXPECT_TRUE(has("'osmosis.map.불완전'(으)로 이름을 바꿨습니다"));
    EXPECT_FALSE(fs::exists(m.osmosis));
    EXPECT_TRUE(fs::exists(set_aside_name(m.osmosis)));
}
