// One shapefile up to its OSM file: the failure line and the
// coordinate-system steps.

#include "Fixtures.h"
#include "OsmosisMap.h"
#include "ProjHandles.h"
#include "RegionTable.h"
#include "SingleFile.h"
#include "TagMapping.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "Workers.h"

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

// A cp949 file whose first row is plain ASCII and whose second row is Korean.
FixtureLayer ascii_first_row_layer()
{
    FixtureLayer fx = cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 2);
    fx.rows[0].values[1] = std::string("12-1");
    return fx;
}

} // namespace

// A file that cannot be converted gives false and one line saying why: faults
// of the user's data in their own words, never as a fault of the program.
TEST(SingleFile, FailuresGiveTheirReasonAndFalse)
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

    // Without a .prj, coordinates in metres are not taken for degrees.
    write_fixture(dir / "no_prj.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2));
    fs::remove(dir / "no_prj.prj");
    // A shapefile without its attribute file.
    write_fixture(dir / "no_dbf.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2));
    fs::remove(dir / "no_dbf.dbf");

    struct Case
    {
        const char *file;
        std::optional<std::string> crs;
        std::size_t lines;
        const char *error_start; // the start of the last line
    };
    const Case cases[] = {
        // cp949 chosen, a later row fails to decode
        {"neither.shp", std::nullopt, 2, "❌ 'neither.shp' 2행 'JIBUN' 열의 값을 cp949로"},
        {"subnormal.shp", std::nullopt, 2, "❌ 'subnormal.shp' 2행: 0에 지나치게 가까운"},
        {"nan.shp", std::nullopt, 2, "❌ 'nan.shp' 2행: 숫자가 아닌 좌표"},
        {"huge.shp", std::nullopt, 2, "❌ 'huge.shp' 2행: 좌표 y = 1e+300"},
        {"missing.shp", std::nullopt, 2, "❌ 'missing.shp'을(를) 셰이프파일로 열 수 없습니다."},
        {"no_dbf.shp", std::nullopt, 2,
         "❌ 'no_dbf.shp'의 속성 파일(.dbf)이 없습니다. 같은 이름의 .dbf 파일을 .shp 옆에 "
         "두세요."},
        {"no_prj.shp", std::nullopt, 3,
         "❌ 'no_prj.shp'에 좌표계 파일(.prj)이 없고, 좌표(x 198000~198045, y 551900~551920)가 "
         "경위도가 아니라 미터 단위로 보입니다. '좌표계'에서 데이터의 좌표계(예: EPSG:5186)를 "
         "고르거나 .prj 파일을 .shp 옆에 두세요."},
        {"empty.shp", std::nullopt, 2,
         "❌ 'empty.shp'에는 행이 없습니다"}, // no rows: the line says so
        {"one.shp", std::string("EPSG:999999"), 3, "❌ 알 수 없는 좌표계입니다."},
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
        const std::string &last = host.lines.back().msg;
        EXPECT_EQ(last.rfind(c.error_start, 0), 0u) << last;
        EXPECT_EQ(last.find("내부 오류"), std::string::npos) << last;
        EXPECT_EQ(host.lines.back().tag, LogTag::Error);
        EXPECT_FALSE(fs::exists(dir / "empty.osm"));
        EXPECT_FALSE(fs::exists(dir / "no_prj.osm")); // refused before the OSM file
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
    // No .prj and metres: refused (the .prj is missing), never printed as degrees.
    EXPECT_THROW(export_osm_for_shapefile(ctx, settings(std::nullopt),
                                          {dir / "noprj.shp", dir.path(), std::string("out")}),
                 ProjError);
    // No .prj, a system chosen: transformed as a declared one is.
    EXPECT_EQ(node("noprj.shp", std::string("EPSG:5186")), node("p5186.shp", std::nullopt));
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
// vanished, and so did one whose ring encloses no area (its points on one
// line), label and all. The first keeps its outline and label, the second
// its label; the warning line counts the rings.
TEST(SingleFile, ParcelsOfOddRingsKeepTheirLabels)
{
    using Points = std::vector<std::pair<double, double>>;
    struct Case
    {
        const char *name;
        std::vector<Points> rings; // as GDAL writes them (metres off the origin)
        Points stored; // every point of the record, as then put back
        const char *warning;
        const char *ways;
    };
    const Points outer = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
    const Points hole = {{20, 20}, {30, 20}, {30, 30}, {20, 30}, {20, 20}};
    Points turned(outer.rbegin(), outer.rend());
    turned.insert(turned.end(), hole.rbegin(), hole.rend());
    const Case cases[] = {
        {"outer ring counter-clockwise, hole clockwise",
         {outer, hole},
         turned,
         "   ⚠️ 도는 방향이 거꾸로인 고리 2개는 어느 고리 안에 드는지로 "
         "바깥 "
         "고리와 "
         "구멍을 "
         "가렸습니다 (원본 자료를 확인하세요).",
         "   📝 OSM 완료: 2개"},
        {"a ring without area",
         {outer},
         {{0, 0}, {0, 40}, {0, 20}, {0, 10}, {0, 0}},
         "   ⚠️ 넓이가 없는 고리(점이 한 줄로 놓인 고리) 1개는 빼고, "
         "남은 "
         "것이 "
         "없는 "
         "행은 "
         "이름 "
         "점만 씁니다.",
         "   📝 OSM 완료: 1개"},
    };
    ScratchDir dir("single_rings");
    const Origin o = korea_origin(5186);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2);
        std::string wkt = "POLYGON (";
        for (std::size_t r = 0; r < c.rings.size(); ++r) {
            wkt += r ? ", (" : "(";
            for (std::size_t i = 0; i < c.rings[r].size(); ++i)
                wkt += (i ? ", " : "") + std::to_string(o.x + 500 + c.rings[r][i].first) + " "
                    + std::to_string(o.y + c.rings[r][i].second);
            wkt += ")";
        }
        fx.rows[1].wkt = wkt + ")";
        write_fixture(dir / "rings.shp", fx);
        for (std::size_t p = 0; p < c.stored.size(); ++p)
            set_shp_point(dir / "rings.shp", 1, p, o.x + 500 + c.stored[p].first,
                          o.y + c.stored[p].second);
        RecordingHost host;
        RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
        ASSERT_TRUE(export_osm_for_shapefile(ctx, settings(),
                                             {dir / "rings.shp", dir.path(), std::nullopt}));
        const std::vector<std::string> expected
            = {"🔍 로딩: rings", c.warning, "   📉 단순화 (Simplify 0.00001)...", c.ways};
        EXPECT_EQ(host.messages(), expected);
        std::ifstream osm(dir / "rings.osm");
        const std::string text((std::istreambuf_iterator<char>(osm)), {});
        EXPECT_NE(text.find("v=\"" + std::get<std::string>(fx.rows[1].values[1]) + "\""),
                  std::string::npos)
            << text;
    }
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
        const std::string map = test::undated_bytes(out / "many.map");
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
                  "lots.osm.임시")
            != log.end();
        EXPECT_EQ(said, !c.keep_osm) << ::testing::PrintToString(log);
    }
}

// Each Osmosis build is a Java of its own heap: the builder runs no more of
// them at once than it was given, however many workers the run has, and the
// count follows the memory there is.
TEST(OsmosisBuilds, NoMoreJavaAtOnceThanMemoryHolds)
{
    constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;
    struct Count
    {
        const char *heap;
        std::optional<std::uint64_t> available;
        int jobs;
        int at_once;
    };
    const Count counts[] = {
        {"8G", 24 * kGiB, 6, 2},    {"8G", 8 * kGiB, 6, 1},     {"4G", 24 * kGiB, 15, 5},
        {"8G", std::nullopt, 6, 1}, {"8G", 100 * kGiB, 2, 2},   {"8G", 100 * kGiB, 1, 1},
        {"512M", 4 * kGiB, 15, 3},  {"8G", 512ULL << 20, 6, 1},
    };
    for (const Count &c : counts)
        EXPECT_EQ(java_builds_at_once(c.heap, c.available, c.jobs), c.at_once)
            << c.heap << " " << c.available.value_or(0) << " " << c.jobs;

    // Three files on three workers, one Java at a time: no build meets another.
    ScratchDir dir("osmosis_turns");
    AppPaths paths = AppPaths::under(dir.path() / "bin");
    fs::create_directories(paths.osmosis_dir / "bin");
    fs::copy_file(fs::path(VELLARO_SOURCE_DIR) / "tests/convert/stand_in_osmosis.sh",
                  paths.osmosis_dir / "bin" / "osmosis");
    std::ofstream(paths.osmosis_dir / "exit_code") << "0\n";
    fs::create_directories(paths.osmosis_dir / "turns");
    fs::create_directories(paths.local_java_path.parent_path());
    for (const char *name : {"a.shp", "b.shp", "c.shp"})
        write_fixture(dir / name, cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2));
    const OsmosisMapBuilder one_at_a_time(
        tag_mapping_content("highway", "path", "place", "locality"), "8G", 1);
    RecordingHost host;
    RunContext ctx(host, paths, kNoRegions);
    const std::vector<std::string> files = {"a.shp", "b.shp", "c.shp"};
    ::testing::internal::CaptureStdout();
    run_items(ctx, 3, 3, 0.0, 1.0, [&](int i, RunContext &w) {
        process_single_file(
            w, settings(),
            {dir / files[static_cast<std::size_t>(i)], dir.path(), {}, &one_at_a_time});
    });
    ::testing::internal::GetCapturedStdout();
    std::ifstream log(paths.osmosis_dir / "turns" / "log");
    const std::string turns((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(turns, "built\nbuilt\nbuilt\n");
}

// Names longer than 15 characters are cut to 15 on the map: the file's
// warning line says how many, in either engine's run and in split groups.
TEST(SingleFile, TheWarningLineCountsTheNamesCutTo15Characters)
{
    ScratchDir dir("single_names_cut");
    FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 4);
    fx.rows[0].values[1] = std::string("123456789012345"); // 15: whole
    fx.rows[1].values[1] = std::string("1234567890123456"); // 16: cut
    fx.rows[2].values[1] = std::string("가나다라마바사아자차카타파하거너"); // 16: cut
    fx.rows[3].values[1] = std::string("  12345678901234\u200b5  "); // 15 once cleaned
    write_fixture(dir / "long.shp", fx);
    const auto builtin = builder_of(MapEngine::Builtin);
    RecordingHost host;
    RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
    EXPECT_TRUE(
        process_single_file(ctx, settings(), {dir / "long.shp", dir.path(), {}, builtin.get()}));
    const std::vector<std::string> log = host.messages();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1],
              "   ⚠️ 이름이 15자를 넘는 행 2개는 이름의 앞 15자만 씁니다.");
}
