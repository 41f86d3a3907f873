// The conversion run end to end with the real Osmosis and Mapsforge writer:
// ordinary mode, region split mode, and the maps read back.

#include "ConversionRun.h"
#include "Fixtures.h"
#include "RegionTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <unistd.h>

using namespace vellaro;
using namespace vellaro::fixtures;
using vellaro::test::default_regions;
using vellaro::test::RecordingHost;

namespace {

// The line of a run that made maps: the shipped theme written beside them.
const std::string kThemeLine
    = "🎨 지도 테마: vellaro-theme.xml (압축본 vellaro-theme.zip, 다른 테마에 넣을 규칙 "
      "vellaro-theme-rules.xml) — 지도와 함께 앱에 복사하세요.";

// A latitude and longitude box in degrees. osm_area fills it and map_lines passes the corners on
// to the map reader in the same order.
struct Area
{
    // osm_area sets these by position, and all four are doubles, so a change of order here would
    // compile and quietly swap corners. The order is south, west, north, east.
    double min_lat, min_lon, max_lat, max_lon;
};

// The area an OSM file covers, from its bounds line, with a margin.
Area osm_area(const fs::path &osm)
{
    std::ifstream in(osm);
    // Takes the whole file in one string. A file that cannot be opened gives an empty string,
    // which then shows up as a failed match below.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    // The attributes must stand in exactly this order with double quotes and no space before the
    // closing slash. The raw string needs its own delimiter because the pattern itself contains a
    // closing parenthesis followed by a quote.
    const std::regex re(
        R"re(<bounds minlat="([^"]+)" minlon="([^"]+)" maxlat="([^"]+)" maxlon="([^"]+)"/>)re");
    // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
    // Without a match the groups are empty, so std::stod throws and the test ends there.
    EXPECT_TRUE(std::regex_search(text, m, re)) << osm;
    // Widens the box on all four sides so that points lying exactly on the bounds are still read.
    // Bounds of 37.5 to 37.6 become 37.499 to 37.601.
    const double pad = 0.001;
    return {std::stod(m[1]) - pad, std::stod(m[2]) - pad, std::stod(m[3]) + pad,
            std::stod(m[4]) + pad};
}

// Reads a map back over the area of the OSM file it was built from, so the run must have left the
// .osm file in place for this to work.
std::vector<std::string> map_lines(const fs::path &map, const fs::path &osm)
{
    const Area a = osm_area(osm);
    return vellaro::test::read_map(map, a.min_lat, a.min_lon, a.max_lat, a.max_lon);
}

long count_prefix(const std::vector<std::string> &lines, const std::string &prefix)
{
    // rfind with start position 0 can match only at the beginning of the line, so this is a
    // starts-with test. Each matching line counts, duplicates included.
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
}

bool contains(const std::vector<std::string> &lines, const std::string &needle)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.find(needle) != std::string::npos; });
}

// Log messages with the variable size of the map build's success line
// folded, and the number of Java builds at once (which follows the memory
// there is).
std::vector<std::string> folded(const RecordingHost &host)
{
    std::vector<std::string> out;
    const std::regex size(R"(   ✅ 성공! [0-9]+\.[0-9] KB)");
    const std::regex java(R"(☕ Java\(Osmosis\) 지도 빌드는 한 번에 [0-9]+개씩 (.*))");
    for (const std::string &m : host.messages())
        out.push_back(std::regex_match(m, size) ? "   ✅ 성공! * KB"
                          : std::regex_match(m, java)
                          ? std::regex_replace(m, std::regex("[0-9]+개씩"), "*개씩")
                          : m);
    return out;
}

const char *const kJavaLine = "☕ Java(Osmosis) 지도 빌드는 한 번에 *개씩 합니다 (Java 메모리 8G씩, "
                              "지금 남은 메모리에 맞춰).";

// A split run over COL_ADM_SE of cadastral fixtures in `work`, names from JIBUN.
RunSettings split_settings(const fs::path &work, std::vector<std::string> files)
{
    RunSettings s;
    s.target_dir = path_to_utf8(work);
    s.shp_files = std::move(files);
    s.sel_name = "JIBUN";
    s.split = true;
    s.split_col = "COL_ADM_SE";
    return s;
}

} // namespace

TEST(ConversionRun, OrdinaryModeNamesMapsAfterRegionsAndLogsEachFile)
{
    const fs::path base = vellaro::test::scratch_dir("run_ordinary/bin");
    const fs::path work = vellaro::test::scratch_dir("run_ordinary/작업 폴더");
    write_fixture(work / "LSMD_11000.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 3));
    write_fixture(work / "parcels.shp", cadastral_layer(Encoding::Utf8, 5186, true, {"41000"}, 2));

    RunSettings s;
    s.engine = EngineChoice::Osmosis;
    s.target_dir = path_to_utf8(work);
    s.shp_files = {"LSMD_11000.shp", "parcels.shp"};
    s.sel_name = "JIBUN";
    RecordingHost host;
    const RunOutcome outcome
        = run_process(s, vellaro::test::paths_with_runtime(base), default_regions(), host);

    const std::vector<std::string> expected = {
        "⚙️ 매핑 생성 완료 (Line: 13+, Point: 16+)",
        "⚙️ 지도 엔진: Osmosis",
        kJavaLine,
        "ℹ️ 일반 모드...",
        "🔍 로딩: 서울특별시_11000",
        "   📉 단순화 (Simplify 0.00001)...",
        "   📝 OSM 완료: 3개",
        "   ✅ 성공! * KB",
        "✅ 성공: 서울특별시_11000.map",
        "🔍 로딩: parcels",
        "   📉 단순화 (Simplify 0.00001)...",
        "   📝 OSM 완료: 2개",
        "   ✅ 성공! * KB",
        "✅ 성공: parcels.map",
        kThemeLine,
        "📊 지도 2개 중 2개 성공, 0개 실패",
        "🎉 작업 완료.",
        "📂 지도 위치: '" + path_to_utf8(fs::absolute(work)) + "'",
    };
    EXPECT_EQ(folded(host), expected);
    EXPECT_EQ(host.lines[3].tag, LogTag::Warn);
    EXPECT_EQ(host.finished, 1);
    EXPECT_TRUE(host.boxes.empty());
    // The status line names the map being made, as in split mode.
    EXPECT_EQ(host.statuses,
              (std::vector<std::string> {"변환: 서울특별시_11000", "변환: parcels"}));
    EXPECT_EQ(host.result_folders, std::vector<fs::path> {work});
    EXPECT_EQ(outcome.converted, 2);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_FALSE(fs::exists(work / "run_parcels.sh"));
    EXPECT_TRUE(fs::exists(work / "LSMD_11000.shp")); // inputs untouched

    // The map holds every parcel outline and its named label point.
    const auto lines = map_lines(work / "서울특별시_11000.map", work / "서울특별시_11000.osm");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(count_prefix(lines, "WAY highway=path 5 "), 3) << ::testing::PrintToString(lines);
    EXPECT_EQ(count_prefix(lines, "POI name="), 3) << ::testing::PrintToString(lines);
    EXPECT_TRUE(contains(lines, "POI name=12-1대;place=locality"))
        << ::testing::PrintToString(lines);
}

TEST(ConversionRun, OrdinaryModeKeepsOutputsInTheFolderAndNeverOverwritesItsOwnMap)
{
    // A region name that tries to leave the folder, and two files of one region.
    const fs::path root = vellaro::test::scratch_dir("run_own_names");
    const fs::path base = root / "bin";
    const fs::path work = root / "work";
    fs::create_directories(base);
    fs::create_directories(work);
    write_fixture(work / "LSMD_CONT_LDREG_11000.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 3));
    write_fixture(work / "LSMD_CONT_UQ111_11000.shp",
                  cadastral_layer(Encoding::Utf8, 5186, true, {"11000"}, 2));
    RegionTable regions;
    parse_sigungu_text("11000,../escaped\n", regions);

    RunSettings s;
    s.engine = EngineChoice::Osmosis;
    s.target_dir = path_to_utf8(work);
    s.shp_files = {"LSMD_CONT_LDREG_11000.shp", "LSMD_CONT_UQ111_11000.shp"};
    s.sel_name = "JIBUN";
    RecordingHost host;
    const RunOutcome outcome
        = run_process(s, vellaro::test::paths_with_runtime(base), regions, host);

    const std::string first = ".._escaped_11000";
    const std::string second = ".._escaped_11000_LSMD_CONT_UQ111_11000";
    const std::vector<std::string> expected = {
        "⚙️ 매핑 생성 완료 (Line: 13+, Point: 16+)",
        "⚙️ 지도 엔진: Osmosis",
        kJavaLine,
        "ℹ️ 일반 모드...",
        "🔍 로딩: " + first,
        "   📉 단순화 (Simplify 0.00001)...",
        "   📝 OSM 완료: 3개",
        "   ✅ 성공! * KB",
        "✅ 성공: " + first + ".map",
        "⚠️ '" + first
            + ".map'은(는) 이번 작업에서 이미 만든 지도입니다. "
              "'LSMD_CONT_UQ111_11000.shp'의 지도는 '"
            + second + ".map'(으)로 만듭니다.",
        "🔍 로딩: " + second,
        "   📉 단순화 (Simplify 0.00001)...",
        "   📝 OSM 완료: 2개",
        "   ✅ 성공! * KB",
        "✅ 성공: " + second + ".map",
        kThemeLine,
        "📊 지도 2개 중 2개 성공, 0개 실패",
        "🎉 작업 완료.",
        "📂 지도 위치: '" + path_to_utf8(fs::absolute(work)) + "'",
    };
    EXPECT_EQ(folded(host), expected);
    EXPECT_EQ(host.lines[9].tag, LogTag::Warn);
    EXPECT_EQ(outcome.converted, 2);

    // Nothing beside the working folder; in it, the inputs and one map per file.
    std::vector<std::string> outside;
    for (const auto &e : fs::directory_iterator(root))
        outside.push_back(path_to_utf8(e.path().filename()));
    std::sort(outside.begin(), outside.end());
    EXPECT_EQ(outside, (std::vector<std::string> {"bin", "work"}));
    for (const std::string &name : {first, second})
        EXPECT_TRUE(fs::exists(work / path_from_utf8(name + ".map"))) << name;

    // Each map holds its own file's parcels.
    const auto lines1
        = map_lines(work / path_from_utf8(first + ".map"), work / path_from_utf8(first + ".osm"));
    const auto lines2
        = map_lines(work / path_from_utf8(second + ".map"), work / path_from_utf8(second + ".osm"));
    EXPECT_EQ(count_prefix(lines1, "POI name="), 3) << ::testing::PrintToString(lines1);
    EXPECT_EQ(count_prefix(lines2, "POI name="), 2) << ::testing::PrintToString(lines2);
}

TEST(ConversionRun, SplitModeWritesOneMapPerRegion)
{
    const fs::path base = vellaro::test::scratch_dir("run_split/bin");
    const fs::path work = vellaro::test::scratch_dir("run_split/work");
    // Rows for 11000, a code the table lacks, and an empty code (a DBF keeps no
    // empty text apart from a missing value: those rows form a group of their own).
    write_fixture(work / "national.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"11000", "26000", ""}, 6));
    write_fixture(work / "no_code.shp", geometry_cases_layer(5186));

    RunSettings s = split_settings(work, {"national.shp", "no_code.shp"});
    s.engine = EngineChoice::Osmosis;
    RecordingHost host;
    const AppPaths paths = vellaro::test::paths_with_runtime(base);
    fs::create_directories(paths.split_dir);
    write_fixture(paths.split_dir / "stale.shp", geometry_cases_layer(5186)); // moved to the trash
    const RunOutcome outcome = run_process(s, paths, default_regions(), host);

    const std::vector<std::string> expected = {
        "⚙️ 매핑 생성 완료 (Line: 13+, Point: 16+)",
        "⚙️ 지도 엔진: Osmosis",
        kJavaLine,
        "✂️ 자동 분할 시작...",
        "🗑️ 이전 분할 결과 5개 파일을 휴지통으로 옮겼습니다.", // stale.shp
                                                                                        // and its
                                                                                        // companions
        "[1/2] 'national.shp'...",
        "   -> 3개 구역 분할...",
        "🔍 로딩: 서울특별시_11000",
        "   📉 단순화 (Simplify 0.00001)...",
        "   📝 OSM 완료: 2개",
        "   ✅ 성공! * KB",
        "🔍 로딩: 부산광역시_26000",
        "   📉 단순화 (Simplify 0.00001)...",
        "   📝 OSM 완료: 2개",
        "   ✅ 성공! * KB",
        "🔍 로딩: Region_NULL",
        "   📉 단순화 (Simplify 0.00001)...",
        "   📝 OSM 완료: 2개",
        "   ✅ 성공! * KB",
        "[2/2] 'no_code.shp'...",
        // The line names the column and lists the file's own.
        "❌ 오류: 'no_code.shp'에 'COL_ADM_SE' 컬럼이 없습니다 (이 파일의 컬럼: NAME). 이 파일에 있는 컬럼을 고르세요.",
        kThemeLine,
        "📊 지도 4개 중 3개 성공, 1개 실패",
        // A failure is never called done.
        "\n⚠️ 지도 4개 중 1개를 만들지 못했습니다. 로그에서 실패 이유를 "
        "확인하세요. "
        "결과 "
        "폴더: "
        "'" + path_to_utf8(fs::absolute(paths.split_dir))
            + "'",
    };
    EXPECT_EQ(folded(host), expected);
    EXPECT_EQ(host.lines.back().tag, LogTag::Error);
    EXPECT_EQ(host.statuses,
              (std::vector<std::string> {"변환: 서울특별시", "변환: 부산광역시", "변환: NULL"}));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0],
              (std::pair<std::string, std::string> {
                  "작업 끝 (실패 있음)",
                  "지도 4개 중 3개 성공, 1개 실패.\n로그에서 실패 이유를 확인하세요."}));
    EXPECT_EQ(host.box_warnings, std::vector<bool> {true});
    EXPECT_EQ(host.result_folders, std::vector<fs::path> {paths.split_dir});
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(outcome.converted, 3);

    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(paths.split_dir))
        files.push_back(path_to_utf8(e.path().filename()));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string> {
                  "Region_NULL.map", "Region_NULL.osm", "Region_NULL.shp",
                  "vellaro-theme-rules.xml", "vellaro-theme.xml", "vellaro-theme.zip",
                  "부산광역시_26000.map", "부산광역시_26000.osm", "부산광역시_26000.shp",
                  "서울특별시_11000.map", "서울특별시_11000.osm", "서울특별시_11000.shp"}));

    const auto lines = map_lines(paths.split_dir / "서울특별시_11000.map",
                                 paths.split_dir / "서울특별시_11000.osm");
    EXPECT_EQ(count_prefix(lines, "WAY highway=path 5 "), 2) << ::testing::PrintToString(lines);
    EXPECT_EQ(count_prefix(lines, "POI name="), 2) << ::testing::PrintToString(lines);
}

// A 통계청 (SGIS) file's codes name its maps from 통계청's table (its 11110
// is 노원구, the 법정동 11110 종로구), and the log says which table named
// them; codes mostly unknown to the 법정동 table are warned about.
TEST(ConversionRun, SplitModeNamesMapsFromTheTableOfTheirCodes)
{
    const fs::path base = vellaro::test::scratch_dir("run_split_codes/bin");
    const fs::path work = vellaro::test::scratch_dir("run_split_codes/work");
    write_fixture(work / "sgis.shp",
                  cadastral_layer(Encoding::Utf8, 5186, false, {"11010", "11110", "21010"}, 3));
    write_fixture(work / "dong.shp",
                  cadastral_layer(Encoding::Utf8, 5186, false, {"99001", "99002"}, 2));
    const RunSettings s = split_settings(work, {"sgis.shp", "dong.shp"});
    RecordingHost host;
    const AppPaths paths = AppPaths::under(base);
    const RunOutcome outcome = run_process(s, paths, default_regions(), host);
    EXPECT_EQ(outcome.converted, 5);

    std::vector<std::pair<std::string, LogTag>> lines;
    for (const auto &line : host.lines) {
        if (line.msg.rfind("🔍 로딩: ", 0) == 0 || line.msg.rfind("   ℹ️ 지역 코드", 0) == 0
            || line.msg.rfind("   ⚠️ 지역 코드", 0) == 0)
            lines.emplace_back(line.msg, line.tag);
    }
    const std::vector<std::pair<std::string, LogTag>> expected = {
        {"   ℹ️ 지역 코드 3개 중 2개가 지금 쓰는 법정동 코드가 아니고 "
         "모두 "
         "통계청(SGIS) "
         "2018년 "
         "시군구 코드여서, 지도 이름은 통계청 코드 표로 붙입니다 (sigungu_code.txt에 적은 "
         "이름이 먼저입니다).",
         LogTag::Info},
        {"🔍 로딩: 서울특별시 종로구_11010", LogTag::Info},
        {"🔍 로딩: 서울특별시 노원구_11110", LogTag::Info},
        {"🔍 로딩: 부산광역시 중구_21010", LogTag::Info},
        {"   ⚠️ 지역 코드 2개 중 2개가 법정동 코드 표에 없습니다. 다른 "
         "코드 "
         "체계의 "
         "코드라면 "
         "지도 "
         "이름이 'Region_코드'가 되거나 다른 곳의 이름이 붙습니다. 분할 컬럼을 확인하거나 "
         "sigungu_code.txt에 코드와 이름을 적으세요.",
         LogTag::Warn},
        {"🔍 로딩: Region_99001", LogTag::Info},
        {"🔍 로딩: Region_99002", LogTag::Info},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(fs::exists(paths.split_dir / "서울특별시 노원구_11110.map"));
    EXPECT_FALSE(fs::exists(paths.split_dir / "서울특별시 종로구_11110.map"));
}

// "Auto" reads a cp949 file as cp949 even when its first row happens to be
// valid UTF-8 ("1천" is 31 C3 B5 in cp949, "1õ" in UTF-8), in both modes.
// Two input files with rows of one region: the later file's region gets a
// name of its own with a warning, as in the ordinary mode; no map, OSM file
// or split shapefile overwrites another, and every map counted is there.
TEST(ConversionRun, SplitModeGivesARegionMetInALaterFileItsOwnName)
{
    const fs::path root = vellaro::test::scratch_dir("run_split_twice");
    const AppPaths paths = vellaro::test::paths_with_runtime(root / "bin");
    const fs::path work = root / "work";
    fs::create_directories(work);
    write_fixture(work / "a.shp",
                  cadastral_layer(Encoding::Utf8, 5186, false, {"11000", "41000"}, 2));
    write_fixture(work / "b.shp",
                  cadastral_layer(Encoding::Utf8, 5186, false, {"26000", "11000"}, 2));
    RunSettings s;
    s.target_dir = path_to_utf8(work);
    s.shp_files = {"a.shp", "b.shp"};
    s.split = true;
    s.split_col = "COL_ADM_SE";
    s.sel_name = "JIBUN";
    RecordingHost host;
    const RunOutcome outcome = run_process(s, paths, default_regions(), host);

    EXPECT_EQ(outcome.converted, 4);
    EXPECT_EQ(outcome.failed, 0);
    const std::vector<std::string> log = host.messages();
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "⚠️ '서울특별시_11000.map'은(는) 이번 작업에서 이미 만든 "
                  "지도입니다. "
                  "'b.shp'의 지도는 '서울특별시_11000_b.map'(으)로 만듭니다."),
        log.end())
        << ::testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "📊 지도 4개 중 4개 성공, 0개 실패"), log.end());
    for (const char *base :
         {"서울특별시_11000", "서울특별시_11000_b", "경기도_41000", "부산광역시_26000"}) {
        SCOPED_TRACE(base);
        EXPECT_TRUE(fs::exists(paths.split_dir / path_from_utf8(std::string(base) + ".map")));
        EXPECT_TRUE(fs::exists(paths.split_dir / path_from_utf8(std::string(base) + ".osm")));
        EXPECT_TRUE(fs::exists(paths.split_dir / path_from_utf8(std::string(base) + ".shp")));
    }
    // Each Seoul map holds the rows of its own file.
    EXPECT_NE(vellaro::test::read_map(paths.split_dir / path_from_utf8("서울특별시_11000.map"), 33,
                                      124, 43, 132),
              vellaro::test::read_map(paths.split_dir / path_from_utf8("서울특별시_11000_b.map"),
                                      33, 124, 43, 132));
}

// "Auto" reads a cp949 file as cp949 even when its first row happens to be
// valid UTF-8 ("1천" is 31 C3 B5 in cp949, "1õ" in UTF-8), in both modes.
TEST(ConversionRun, AutoReadsCp949WhoseFirstRowIsValidUtf8InBothModes)
{
    const fs::path base = vellaro::test::scratch_dir("run_auto/bin");
    const fs::path work = vellaro::test::scratch_dir("run_auto/work");
    FixtureLayer fx = cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 3);
    // Only the first row is ambiguous; the others keep their usual labels. A decision based on
    // this row alone would choose UTF-8 and turn the label into "1õ".
    fx.rows[0].values[1] = std::string("1천");
    write_fixture(work / "parcels.shp", fx);
    const AppPaths paths = vellaro::test::paths_with_runtime(base);

    // Both modes read the same input but write to different folders, the working folder and the
    // split folder, so neither run can pass on the other's map.
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split mode" : "ordinary mode");
        // No encoding is set, so the default of RunSettings is what gets tested here.
        RunSettings s;
        s.target_dir = path_to_utf8(work);
        s.shp_files = {"parcels.shp"};
        s.sel_name = "JIBUN";
        s.split = split;
        s.split_col = split ? "COL_ADM_SE" : "";
        RecordingHost host;
        const RunOutcome outcome = run_process(s, paths, default_regions(), host);
        EXPECT_EQ(outcome.converted, 1) << ::testing::PrintToString(host.messages());
        EXPECT_EQ(outcome.failed, 0);

        const fs::path dir = split ? paths.split_dir : work;
        // Ordinary mode finds no region code in the file name and keeps "parcels"; split mode
        // names the map after the code in the rows.
        const std::string name = split ? "서울특별시_11000" : "parcels";
        const auto lines = map_lines(dir / (name + ".map"), dir / (name + ".osm"));
        // The semicolon closes the name in the reader's output, so the needle matches only a label
        // that ends right there. The next check takes a label from another row, to show that the
        // rest of the file was decoded the same way.
        EXPECT_TRUE(contains(lines, "POI name=1천;")) << ::testing::PrintToString(lines);
        EXPECT_TRUE(contains(lines, "POI name=산26-3임;")) << ::testing::PrintToString(lines);
    }
}

namespace {

// Sets an environment variable for the life of a scope.
class ScopedEnv
{
public:
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after the variable changes.
    ScopedEnv(const char *name, const std::string &value)
        : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again rather than left as an empty string,
    // since programs can treat the two differently.
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    // Not owned: the text must outlive the object. The uses below pass string literals, which do.
    const char *name_;
    // Empty means the variable was not set, which differs from being set to an empty string.
    std::optional<std::string> old_;
};

// A split run of `work`, a folder of one file with one parcel of 11000.
RunOutcome split_one_parcel(const fs::path &work, const AppPaths &paths, RecordingHost &host)
{
    fs::create_directories(work);
    write_fixture(work / "a.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1));
    RunSettings s;
    s.target_dir = path_to_utf8(work);
    s.shp_files = {"a.shp"};
    s.split = true;
    s.split_col = "COL_ADM_SE";
    return run_process(s, paths, default_regions(), host);
}

// The same over the map an earlier run left in the split folder (`root`/work
// the working folder); what it logged.
RecordingHost split_over_an_earlier_map(const fs::path &root, const AppPaths &paths)
{
    fs::create_directories(paths.split_dir);
    std::ofstream(paths.split_dir / "서울특별시_11000.map") << "an earlier map\n";
    RecordingHost host;
    split_one_parcel(root / "work", paths, host);
    return host;
}

} // namespace

TEST(ConversionRun, SplitModeRefusesAWorkingFolderInsideTheSplitFolder)
{
    const fs::path base = vellaro::test::scratch_dir("run_split_inside/bin");
    const AppPaths paths = vellaro::test::paths_with_runtime(base);
    const fs::path work = paths.split_dir / "mine";
    RecordingHost host;
    const RunOutcome outcome = split_one_parcel(work, paths, host);

    EXPECT_TRUE(outcome.aborted);
    EXPECT_TRUE(fs::exists(work / "a.shp"));
    EXPECT_TRUE(fs::exists(work / "a.dbf"));
    ASSERT_EQ(host.lines.size(), 4u);
    EXPECT_EQ(host.lines[3].tag, LogTag::Error);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(host.finished, 1);
}

// Osmosis builds from the mapping file: without it the run cannot start.
TEST(ConversionRun, FailedTagMappingEndsTheRunQuietly)
{
    const fs::path base = vellaro::test::scratch_dir("run_no_mapping") / "missing";
    RunSettings s;
    s.target_dir = path_to_utf8(base);
    s.shp_files = {"a.shp"}; // never reached
    s.engine = EngineChoice::Osmosis;
    RecordingHost host;
    const RunOutcome outcome
        = run_process(s, vellaro::test::paths_with_runtime(base), default_regions(), host);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].msg.rfind("❌ 설정 생성 실패: ", 0), 0u);
    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(host.finished, 1);
}

// Every split run empties the split folder; what an earlier run left there
// goes to the trash (here the trash of a home folder of the test's own).
TEST(ConversionRun, SplitModeMovesEarlierResultsToTheTrash)
{
    const fs::path root = vellaro::test::scratch_dir("run_split_trash");
    const fs::path home = root / "home";
    const fs::path data_home = home / ".local" / "share";
    fs::create_directories(data_home);
    const ScopedEnv set_home("HOME", path_to_utf8(home));
    const ScopedEnv set_data("XDG_DATA_HOME", path_to_utf8(data_home));

    const AppPaths paths = vellaro::test::paths_with_runtime(root / "bin");
    fs::create_directories(paths.split_dir / "old");
    std::ofstream(paths.split_dir / "서울특별시_11000.osm") << "<osm/>\n";
    std::ofstream(paths.split_dir / "old" / "note.txt") << "kept by the user\n";
    const RecordingHost host = split_over_an_earlier_map(root, paths);

    ASSERT_GE(host.lines.size(), 4u);
    EXPECT_EQ(host.lines[3],
              (vellaro::test::LogLine {
                  "🗑️ 이전 분할 결과 3개 파일을 휴지통으로 옮겼습니다.",
                  LogTag::Info}));
    EXPECT_TRUE(fs::is_directory(paths.split_dir));
    EXPECT_FALSE(fs::exists(paths.split_dir / "old")); // only this run's files are left
    const fs::path trashed = data_home / "Trash" / "files" / "split_result";
    EXPECT_TRUE(fs::exists(trashed / "서울특별시_11000.map"));
    EXPECT_TRUE(fs::exists(trashed / "old" / "note.txt"));
    EXPECT_TRUE(fs::exists(data_home / "Trash" / "info" / "split_result.trashinfo"));
}

// A fresh home folder has no trash yet: it is made where file managers look
// for it, and nothing lands in the current folder. Where none can be made,
// the earlier results are deleted and the log says so.
TEST(ConversionRun, SplitModeMakesTheTrashOrSaysItDeleted)
{
    for (const bool makeable : {true, false}) {
        SCOPED_TRACE(makeable ? "fresh home" : "no trash to be had");
        const fs::path root = vellaro::test::scratch_dir(std::string("run_split_fresh_trash_")
                                                         + (makeable ? "home" : "blocked"));
        const fs::path home = root / "home";
        fs::create_directories(home);
        std::ofstream(root / "blocked") << "a file where a folder would be\n";
        const fs::path data_home
            = makeable ? home / ".local" / "share" : root / "blocked" / "share";
        const ScopedEnv set_home("HOME", path_to_utf8(home));
        const ScopedEnv set_data("XDG_DATA_HOME", path_to_utf8(data_home));
        const fs::path cwd = root / "cwd";
        fs::create_directories(cwd);
        const fs::path old_cwd = fs::current_path();
        fs::current_path(cwd);

        const AppPaths paths = vellaro::test::paths_with_runtime(root / "bin");
        const RecordingHost host = split_over_an_earlier_map(root, paths);
        fs::current_path(old_cwd);

        EXPECT_TRUE(fs::is_empty(cwd)); // never the current folder
        ASSERT_GE(host.lines.size(), 4u);
        const fs::path trashed = data_home / "Trash" / "files" / "split_result";
        if (makeable) {
            EXPECT_EQ(
                host.lines[3],
                (vellaro::test::LogLine {
                    "🗑️ 이전 분할 결과 1개 파일을 휴지통으로 옮겼습니다.",
                    LogTag::Info}));
            EXPECT_TRUE(fs::exists(trashed / "서울특별시_11000.map"));
            EXPECT_TRUE(fs::exists(data_home / "Trash" / "info" / "split_result.trashinfo"));
            EXPECT_EQ(fs::status(data_home / "Trash").permissions() & fs::perms::all,
                      fs::perms::owner_all);
        } else {
            EXPECT_EQ(host.lines[3].msg.rfind(
                          "🗑️ 이전 분할 결과 1개 파일을 지웠습니다 "
                          "(휴지통을 쓸 수 없습니다: 휴지통 폴더를 만들 수 "
                          "없습니다: ",
                          0),
                      0u)
                << host.lines[3].msg;
            EXPECT_EQ(host.lines[3].tag, LogTag::Warn);
        }
        // The new run's map replaced the earlier one either way.
        EXPECT_EQ(std::ifstream(paths.split_dir / "서울특별시_11000.map").get(), 'm');
    }
}

// A trash whose notes folder this program may not write in (one left by a
// run as another user) is no trash to be had: the run says so and goes on.
TEST(ConversionRun, SplitModeGoesOnPastATrashItCannotWriteIn)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes in every folder";
    const fs::path root = vellaro::test::scratch_dir("run_split_unwritable_trash");
    const fs::path data_home = root / "share";
    fs::create_directories(data_home / "Trash" / "files");
    fs::create_directories(data_home / "Trash" / "info");
    fs::permissions(data_home / "Trash" / "info", fs::perms::owner_read | fs::perms::owner_exec);
    const ScopedEnv set_data("XDG_DATA_HOME", path_to_utf8(data_home));

    const AppPaths paths = vellaro::test::paths_with_runtime(root / "bin");
    const RecordingHost host = split_over_an_earlier_map(root, paths);
    fs::permissions(data_home / "Trash" / "info", fs::perms::owner_all);

    ASSERT_GE(host.lines.size(), 4u);
    EXPECT_EQ(
        host.lines[3].msg,
        "🗑️ 이전 분할 결과 1개 파일을 지웠습니다 (휴지통을 쓸 수 없습니다: 휴지통 폴더를 쓸 "
        "수 없습니다: "
            + (data_home / "Trash" / "info").string() + " (Permission denied)).");
    EXPECT_TRUE(fs::is_empty(data_home / "Trash" / "info"));
    EXPECT_EQ(std::ifstream(paths.split_dir / "서울특별시_11000.map").get(), 'm');
}

// How a split run ends: the completion line and box only when every map was
// made; otherwise a line that says maps are missing and a warning box with
// the count, both with the result folder at hand.
TEST(ConversionRun, SplitRunSaysDoneOnlyWhenEveryMapWasMade)
{
    struct Case
    {
        const char *name;
        const char *split_col;
        std::pair<std::string, std::string> box;
        bool warning;
        std::string last_line;
    };
    const fs::path base = vellaro::test::scratch_dir("run_split_end/bin");
    const AppPaths paths = vellaro::test::paths_with_runtime(base);
    const std::string where = path_to_utf8(fs::absolute(paths.split_dir));
    const Case cases[] = {
        {"every map made",
         "COL_ADM_SE",
         {"완료", "작업 완료!"},
         false,
         "\n🎉 완료! '" + where + "' 확인."},
        {"no map made",
         "NOPE",
         {"작업 끝 (실패 있음)",
          "지도 1개 중 0개 성공, 1개 실패.\n로그에서 실패 이유를 확인하세요."},
         true,
         "\n⚠️ 지도 1개 중 1개를 만들지 못했습니다. 로그에서 실패 "
         "이유를 "
         "확인하세요. "
         "결과 "
         "폴더: "
         "'" + where
             + "'"},
    };
    const fs::path work = vellaro::test::scratch_dir("run_split_end/work");
    write_fixture(work / "a.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings s;
        s.target_dir = path_to_utf8(work);
        s.shp_files = {"a.shp"};
        s.split = true;
        s.split_col = c.split_col;
        RecordingHost host;
        run_process(s, paths, default_regions(), host);
        ASSERT_FALSE(host.lines.empty());
        EXPECT_EQ(host.lines.back().msg, c.last_line);
        EXPECT_EQ(host.lines.back().tag, c.warning ? LogTag::Error : LogTag::Info);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0], c.box);
        EXPECT_EQ(host.box_warnings, std::vector<bool> {c.warning});
        EXPECT_EQ(host.result_folders, std::vector<fs::path> {paths.split_dir});
    }
}

// A folder without shapefiles is refused before anything is written or moved:
// an earlier split run's maps stay where they are.
TEST(ConversionRun, AFolderWithoutShapefilesIsRefusedBeforeAnythingIsTouched)
{
    const fs::path base = vellaro::test::scratch_dir("run_empty_folder/bin");
    const fs::path work = vellaro::test::scratch_dir("run_empty_folder/empty");
    const AppPaths paths = vellaro::test::paths_with_runtime(base);
    fs::create_directories(paths.split_dir);
    std::ofstream(paths.split_dir / "서울특별시_11000.map") << "an earlier map\n";
    // The file list stays empty in both modes, and that is what the run refuses.
    for (const bool split : {true, false}) {
        SCOPED_TRACE(split ? "split mode" : "ordinary mode");
        RunSettings s;
        s.target_dir = path_to_utf8(work);
        s.split = split;
        s.split_col = "COL_ADM_SE";
        RecordingHost host;
        const RunOutcome outcome = run_process(s, paths, default_regions(), host);
        EXPECT_TRUE(outcome.aborted);
        // The refusal is the only line: not even the mapping or engine message comes before it.
        ASSERT_EQ(host.lines.size(), 1u);
        EXPECT_EQ(host.lines[0],
                  (vellaro::test::LogLine {"❌ 폴더에 셰이프파일(.shp)이 없습니다: " + s.target_dir
                                               + " — .shp 파일이 들어 있는 폴더를 지정하세요.",
                                           LogTag::Error}));
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_EQ(host.finished, 1);
        EXPECT_TRUE(fs::exists(paths.split_dir / "서울특별시_11000.map"));
        // The mapping file is among the first things a run writes, so its absence shows that the
        // check comes earlier still.
        EXPECT_FALSE(fs::exists(paths.temp_mapping_file));
    }
}

// A program folder without Osmosis and Java: the automatic choice takes the
// built-in engine, in ordinary and in split mode, and the maps hold every
// outline and label point, as the Osmosis build's do in the tests above.
TEST(ConversionRun, WithoutJavaTheBuiltInEngineMakesTheMaps)
{
    struct Case
    {
        const char *name;
        bool split;
        fs::path map_dir; // relative to the program folder, or empty: the working folder
    };
    const Case cases[] = {{"ordinary", false, {}}, {"split", true, "split_result"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Separate folders for each case, so a map from the ordinary run cannot satisfy the checks
        // of the split run.
        const std::string root = std::string("run_builtin_") + c.name;
        const fs::path base = vellaro::test::scratch_dir(root + "/bin");
        const fs::path work = vellaro::test::scratch_dir(root + "/work");
        write_fixture(work / "LSMD_11000.shp",
                      cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 3));
        RunSettings s;
        s.target_dir = path_to_utf8(work);
        s.shp_files = {"LSMD_11000.shp"};
        s.sel_name = "JIBUN";
        s.split = c.split;
        s.split_col = "COL_ADM_SE";
        RecordingHost host;
        // The other tests take their paths from paths_with_runtime. With these and no engine set,
        // the automatic choice has to fall back.
        const AppPaths paths = AppPaths::under(base); // no Osmosis, no Java
        const RunOutcome outcome = run_process(s, paths, default_regions(), host);

        const std::vector<std::string> log = folded(host);
        ASSERT_GE(log.size(), 2u);
        // The engine is named in the second line, after the mapping message, so the choice is
        // visible before any file is loaded.
        EXPECT_EQ(log[1], "⚙️ 지도 엔진: 내장");
        EXPECT_EQ(host.lines[1].tag, LogTag::Info);
        EXPECT_NE(std::find(log.begin(), log.end(), "   ✅ 성공! * KB"), log.end())
            << ::testing::PrintToString(log);
        EXPECT_EQ(outcome.converted, 1);
        EXPECT_EQ(outcome.failed, 0);
        const fs::path dir = c.map_dir.empty() ? work : base / c.map_dir;
        EXPECT_FALSE(
            fs::exists(dir / "run_서울특별시_11000.sh")); // no script for the built-in engine
        // Both modes arrive at the same map name by different routes: ordinary mode takes 11000
        // from the file name, split mode from the rows.
        const auto lines = map_lines(dir / "서울특별시_11000.map", dir / "서울특별시_11000.osm");
        EXPECT_EQ(count_prefix(lines, "WAY highway=path 5 "), 3) << ::testing::PrintToString(lines);
        EXPECT_EQ(count_prefix(lines, "POI name="), 3) << ::testing::PrintToString(lines);
        EXPECT_TRUE(contains(lines, "POI name=12-1대;place=locality"))
            << ::testing::PrintToString(lines);
    }
}
