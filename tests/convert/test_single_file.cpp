// One shapefile up to its OSM file: the failure line and the
// coordinate-system steps.

#include "Fixtures.h"
#include "MapFormat.h"
#include "RegionTable.h"
#include "SingleFile.h"
#include "TagMapping.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>

using namespace vellaro;
using namespace vellaro::fixtures;
using vellaro::test::RecordingHost;

namespace {

const RegionTable kNoRegions;

// The run's builder of `engine` with the default styles.
std::unique_ptr<MapBuilder> builder_of(MapEngine engine)
{
    return make_map_builder(engine, tag_mapping_content("highway", "path", "place", "locality"),
                            "8G");
}

// The plan of a run with the name column JIBUN and the given system.
RunPlan settings(const std::optional<std::string> &crs = std::nullopt)
{
    RunPlan plan;
    plan.name_column = "JIBUN";
    plan.target_crs = crs;
    return plan;
}

// lat and lon of the first node, as written.
std::pair<std::string, std::string> first_node(const fs::path &osm)
{
    std::ifstream in(osm);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    const std::regex re(R"re(<node id="1000000000" lat="([^"]+)" lon="([^"]+)")re");
    if (!std::regex_search(text, m, re))
        return {};
    return {m[1], m[2]};
}

std::string file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A map's bytes without its creation date.
std::string map_bytes_undated(const fs::path &map)
{
    std::string bytes = file_bytes(map);
    const std::size_t at = mapwriter::format::kCreationDateOffset;
    if (bytes.size() >= at + 8)
        bytes.replace(at, 8, 8, '\0');
    return bytes;
}

// A cp949 file whose first row is plain ASCII and whose second row is Korean.
FixtureLayer ascii_first_row_layer()
{
    FixtureLayer fx = cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 2);
    fx.rows[0].values[1] = std::string("12-1");
    return fx;
}

} // namespace

TEST(SingleFile, FailuresGiveTheInternalErrorLineAndFalse)
{
    ScratchDir dir("single_fail");
    FixtureLayer neither = ascii_first_row_layer();
    neither.encoding = std::nullopt; // raw bytes: valid in no encoding after the first row
    neither.rows[1].values[1] = std::string("12\xa2\xe8");
    write_fixture(dir / "neither.shp", neither);
    // Reproducers found by fuzzing the reader: a subnormal polygon crashed
    // the simplification; NaN and y = 1e300 kept it running for ever.
    const std::pair<const char *, std::pair<double, double>> hostile[] = {
        {"subnormal.shp", {1e-312, 3e-310}},
        {"nan.shp", {198000.0, std::numeric_limits<double>::quiet_NaN()}},
        {"huge.shp", {198000.0, 1e300}},
    };
    for (const auto &[file, xy] : hostile) {
        write_fixture(dir / file, cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2));
        for (std::size_t p = 0; p < 5; ++p)
            set_shp_point(dir / file, 1, p, xy.first, xy.second);
    }
    FixtureLayer empty = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1);
    empty.rows.clear();
    write_fixture(dir / "empty.shp", empty);
    write_fixture(dir / "one.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1));
    const AppPaths paths = vellaro::test::paths_with_runtime(dir.path());

    struct Case
    {
        const char *file;
        std::optional<std::string> crs;
        std::size_t lines;
        bool error_line;
    };
    const Case cases[] = {
        {"neither.shp", std::nullopt, 2, true}, // cp949 chosen, a later row fails to decode
        {"subnormal.shp", std::nullopt, 2, true},
        {"nan.shp", std::nullopt, 2, true},
        {"huge.shp", std::nullopt, 2, true},
        {"missing.shp", std::nullopt, 2, true},
        {"empty.shp", std::nullopt, 2, true}, // no rows: the line says so
        {"one.shp", std::string("EPSG:999999"), 3, true}, // unknown system
    };
    const auto builtin = builder_of(MapEngine::Builtin);
    for (const Case &c : cases) {
        RecordingHost host;
        RunContext ctx(host, paths, kNoRegions);
        EXPECT_FALSE(process_single_file(ctx, settings(c.crs),
                                         {dir / c.file, dir.path(), {}, builtin.get()}))
            << c.file;
        ASSERT_EQ(host.lines.size(), c.lines) << c.file;
        EXPECT_EQ(host.lines[0].msg,
                  "🔍 로딩: " + std::string(c.file).substr(0, std::string(c.file).size() - 4));
        EXPECT_EQ(host.lines.back().msg.rfind("❌ 내부 오류: ", 0) == 0, c.error_line) << c.file;
        if (c.error_line) {
            EXPECT_EQ(host.lines.back().tag, LogTag::Error);
        }
        if (std::string(c.file) == "empty.shp")
            EXPECT_NE(host.lines.back().msg.find("'empty.shp'에는 행이 없습니다"), std::string::npos)
                << host.lines.back().msg;
        EXPECT_FALSE(fs::exists(dir / "empty.osm"));
    }
}

TEST(SingleFile, ReferenceSystemSteps)
{
    ScratchDir dir("single_crs");
    const FixtureLayer in_5186 = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1);
    FixtureLayer same_numbers_5179 = in_5186;
    same_numbers_5179.epsg = 5179;
    FixtureLayer no_prj = in_5186;
    no_prj.epsg = 0;
    write_fixture(dir / "p5186.shp", in_5186);
    write_fixture(dir / "p5179.shp", same_numbers_5179);
    write_fixture(dir / "noprj.shp", no_prj);
    write_fixture(dir / "p4326.shp", cadastral_layer(Encoding::Utf8, 4326, false, {"11000"}, 1));
    FixtureLayer degrees_declared_5186 = cadastral_layer(Encoding::Utf8, 4326, false, {"11000"}, 1);
    degrees_declared_5186.epsg = 5186;
    write_fixture(dir / "deg5186.shp", degrees_declared_5186);

    auto node = [&](const char *file, const std::optional<std::string> &crs) {
        RecordingHost host;
        RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
        const auto build = export_osm_for_shapefile(ctx, settings(crs),
                                                    {dir / file, dir.path(), std::string("out")});
        EXPECT_TRUE(build.has_value());
        return first_node(dir / "out.osm");
    };

    // Declared 5186, nothing chosen: transformed to lon/lat around Seoul City Hall.
    const auto [lat, lon] = node("p5186.shp", std::nullopt);
    EXPECT_NEAR(std::stod(lat), 37.566, 0.01);
    EXPECT_NEAR(std::stod(lon), 126.978, 0.01);
    // "EPSG:4326" chosen for a file that declares 5186: its numbers stay as they are.
    EXPECT_EQ(node("deg5186.shp", std::string("EPSG:4326")),
              (std::pair<std::string, std::string> {"37.5665000", "126.9780000"}));
    // Metres taken for degrees lie far outside what degrees allow: the file fails.
    RecordingHost host;
    RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
    EXPECT_THROW(export_osm_for_shapefile(ctx, settings(std::string("EPSG:4326")),
                                          {dir / "p5186.shp", dir.path(), std::string("out")}),
                 ShapefileError);
    // No .prj: not transformed.
    EXPECT_EQ(node("noprj.shp", std::nullopt),
              (std::pair<std::string, std::string> {"551900.0000000", "198000.0000000"}));
    // A chosen system replaces the declared one.
    EXPECT_EQ(node("p5186.shp", std::string("EPSG:5179")), node("p5179.shp", std::nullopt));
    EXPECT_NE(node("p5186.shp", std::string("EPSG:5179")), node("p5186.shp", std::nullopt));
    // Declared 4326: left as it is.
    EXPECT_EQ(node("p4326.shp", std::nullopt),
              (std::pair<std::string, std::string> {"37.5665000", "126.9780000"}));
}

TEST(SingleFile, PolygonsWithHeightsAreWrittenFlat)
{
    // Cadastral files are often PolygonZ with every height 0: their outlines
    // are written, not dropped.
    ScratchDir dir("single_z");
    FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1);
    fx.shape = FixtureShape::PolygonZ;
    fx.rows[0].wkt = "POLYGON Z ((198000 551900 0, 198020 551900 0, 198020 551920 5, "
                     "198000 551920 0, 198000 551900 0))";
    write_fixture(dir / "z.shp", fx);
    std::ifstream shp(dir / "z.shp", std::ios::binary);
    char header[36] = {};
    shp.read(header, sizeof header);
    ASSERT_EQ(header[32], 15); // shape type PolygonZ
    RecordingHost host;
    RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
    ASSERT_TRUE(
        export_osm_for_shapefile(ctx, settings(), {dir / "z.shp", dir.path(), std::nullopt}));
    EXPECT_EQ(host.messages().back(), "   📝 OSM 완료: 1개");
}

TEST(SingleFile, RowsWithoutGeometryAndOpenRingsAreReportedInOneLine)
{
    ScratchDir dir("single_no_geometry");
    FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 4);
    fx.rows[0].wkt.clear();
    write_fixture(dir / "holes.shp", fx);
    set_shp_counts(dir / "holes.shp", 2, 0, 0); // a record with no parts and no points
    // Row 4's ring ends beside its first point instead of on it.
    const Origin o = korea_origin(5186);
    set_shp_point(dir / "holes.shp", 3, 4, o.x + 3 * 25 + 10, o.y);
    RecordingHost host;
    RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
    ASSERT_TRUE(
        export_osm_for_shapefile(ctx, settings(), {dir / "holes.shp", dir.path(), std::nullopt}));
    const std::vector<std::string> expected = {
        "🔍 로딩: holes",
        "   ⚠️ 도형이 없는 행 2개는 건너뜁니다 (도형이 비었거나 "
        "점/부분이 "
        "없음); "
        "처음과 "
        "끝 "
        "점이 다른 고리 1개는 닫아서 씁니다 (원본 자료를 확인하세요).",
        "   📉 단순화 (Simplify 0.00001)...",
        "   📝 OSM 완료: 2개",
    };
    EXPECT_EQ(host.messages(), expected);
    EXPECT_EQ(host.lines[1].tag, LogTag::Warn);
}

// A parcel whose outer ring runs counter-clockwise and its hole clockwise
// keeps its outline and label, and the warning line counts the rings.
TEST(SingleFile, RingsTurnedTheOtherWayKeepTheirParcel)
{
    ScratchDir dir("single_turned");
    FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2);
    const Origin o = korea_origin(5186);
    // Stored as given: the outer ring clockwise, the hole counter-clockwise.
    const std::vector<std::pair<double, double>> outer
        = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
    const std::vector<std::pair<double, double>> hole
        = {{20, 20}, {30, 20}, {30, 30}, {20, 30}, {20, 20}};
    std::string wkt = "POLYGON (";
    for (const auto *ring : {&outer, &hole}) {
        wkt += ring == &outer ? "(" : ", (";
        for (std::size_t i = 0; i < ring->size(); ++i)
            wkt += (i ? ", " : "") + std::to_string(o.x + 500 + (*ring)[i].first) + " "
                + std::to_string(o.y + (*ring)[i].second);
        wkt += ")";
    }
    fx.rows[1].wkt = wkt + ")";
    write_fixture(dir / "turned.shp", fx);
    // Each ring's points put back the other way round.
    std::size_t point = 0;
    for (const auto *ring : {&outer, &hole}) {
        for (auto p = ring->rbegin(); p != ring->rend(); ++p)
            set_shp_point(dir / "turned.shp", 1, point++, o.x + 500 + p->first, o.y + p->second);
    }
    RecordingHost host;
    RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
    ASSERT_TRUE(export_osm_for_shapefile(
        ctx, settings(), {dir / "turned.shp", dir.path(), std::nullopt}));
    const std::vector<std::string> expected = {
        "🔍 로딩: turned",
        "   ⚠️ 도는 방향이 거꾸로인 고리 2개는 어느 고리 안에 드는지로 바깥 고리와 구멍을 "
        "가렸습니다 (원본 자료를 확인하세요).",
        "   📉 단순화 (Simplify 0.00001)...",
        "   📝 OSM 완료: 2개",
    };
    EXPECT_EQ(host.messages(), expected);
    std::ifstream osm(dir / "turned.osm");
    const std::string text((std::istreambuf_iterator<char>(osm)), {});
    EXPECT_NE(text.find(std::get<std::string>(fx.rows[1].values[1])), std::string::npos);
}

// The built-in engine makes the same map whether the OSM file is kept or not,
// and the same map and OSM file on any number of threads; a run that keeps no
// OSM file leaves none.
TEST(SingleFile, SameOutputsWithoutTheOsmFileAndOnAnyNumberOfThreads)
{
    ScratchDir dir("single_threads");
    // Enough rows for several chunks of work, an invalid one among them.
    FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2600);
    fx.rows[1500].wkt = "POLYGON ((198000 551900, 198020 551920, 198020 551900, 198000 551920, "
                        "198000 551900))";
    write_fixture(dir / "many.shp", fx);
    const auto builtin = builder_of(MapEngine::Builtin);

    struct Case
    {
        const char *name;
        bool keep_osm;
        unsigned threads;
    };
    const Case cases[]
        = {{"kept_1", true, 1}, {"kept_3", true, 3}, {"none_3", false, 3}, {"none_1", false, 1}};
    std::string first_map;
    std::string first_osm;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / c.name;
        fs::create_directories(out);
        RunPlan s = settings();
        s.keep_osm = c.keep_osm;
        RecordingHost host;
        RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
        ASSERT_TRUE(
            process_single_file(ctx, s, {dir / "many.shp", out, {}, builtin.get(), c.threads}))
            << ::testing::PrintToString(host.messages());
        const std::string map = map_bytes_undated(out / "many.map");
        if (first_map.empty())
            first_map = map;
        EXPECT_TRUE(map == first_map);
        if (!c.keep_osm) {
            EXPECT_FALSE(fs::exists(out / "many.osm"));
            const std::vector<std::string> log = host.messages();
            EXPECT_NE(std::find(log.begin(), log.end(),
                                "   🧩 도형 준비 완료: 2600개 (OSM 파일 없이)"),
                      log.end())
                << ::testing::PrintToString(log);
            continue;
        }
        const std::string osm = file_bytes(out / "many.osm");
        if (first_osm.empty())
            first_osm = osm;
        EXPECT_TRUE(osm == first_osm);
    }
}

// An Osmosis build of a run that keeps no OSM file removes it afterwards,
// whether a map was made or not, and says so; a run that keeps it keeps it.
TEST(SingleFile, OsmosisBuildRemovesTheOsmFileUnlessItIsKept)
{
    ScratchDir dir("single_osmosis_no_osm");
    write_fixture(dir / "lots.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 3));
    // The built-in engine's map, for the stand-in to hand over as Osmosis's.
    const fs::path native = dir / "native";
    fs::create_directories(native);
    {
        RecordingHost host;
        RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
        ASSERT_TRUE(process_single_file(
            ctx, settings(), {dir / "lots.shp", native, {}, builder_of(MapEngine::Builtin).get()}));
    }
    const AppPaths paths = AppPaths::under(dir / "program");
    fs::create_directories(paths.osmosis_dir / "bin");
    fs::copy_file(fs::path(VELLARO_SOURCE_DIR) / "tests/convert/stand_in_osmosis.sh",
                  paths.osmosis_dir / "bin" / "osmosis");
    std::ofstream(paths.osmosis_dir / "exit_code") << "0\n";
    const auto osmosis = builder_of(MapEngine::Osmosis);

    struct Case
    {
        const char *name;
        bool keep_osm;
        bool map_made;
    };
    const Case cases[] = {{"made", false, true}, {"none", false, false}, {"kept", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(paths.osmosis_dir / "payload.map", ec);
        if (c.map_made)
            fs::copy_file(native / "lots.map", paths.osmosis_dir / "payload.map");
        const fs::path out = dir / c.name;
        fs::create_directories(out);
        RunPlan s = settings();
        s.keep_osm = c.keep_osm;
        RecordingHost host;
        RunContext ctx(host, paths, kNoRegions);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(process_single_file(ctx, s, {dir / "lots.shp", out, {}, osmosis.get()}),
                  c.map_made);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(fs::exists(out / "lots.osm"), c.keep_osm);
        const std::vector<std::string> log = host.messages();
        const bool said
            = std::find(
                  log.begin(), log.end(),
                  "   🗑️ 지도를 만든 OSM 파일은 남기지 않아 지웠습니다: "
                  "lots.osm")
            != log.end();
        EXPECT_EQ(said, !c.keep_osm) << ::testing::PrintToString(log);
    }
}
