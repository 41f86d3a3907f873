// vellaro-convert, run as a user would: its options, output and exit codes.

#include "Fixtures.h"
#include "TestSupport.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

using namespace vellaro;
using namespace vellaro::fixtures;
using vellaro::test::run_command;
using vellaro::test::sh_quote;

namespace {

// The built command in a program folder of its own: a hard link where the
// file system allows one (the command finds its folder by the name it was
// started under), a copy otherwise.
void place_command(const fs::path &bin)
{
    const fs::path built = fs::path(VELLARO_RUNTIME_BASE) / "vellaro-convert";
    std::error_code ec;
    fs::create_hard_link(built, bin / "vellaro-convert", ec);
    if (ec)
        fs::copy_file(built, bin / "vellaro-convert");
}

// A program folder of its own for each test: the command beside links to the
// build's Osmosis and Java, so runs don't share their files.
fs::path install_program(const std::string &name)
{
    fs::path bin = vellaro::test::scratch_dir("cli/" + name + "/bin");
    const fs::path built = fs::path(VELLARO_RUNTIME_BASE);
    place_command(bin);
    fs::create_directory_symlink(fs::absolute(built / "osmosis-0.48.3"), bin / "osmosis-0.48.3");
    fs::create_directory_symlink(fs::absolute(built / "java8"), bin / "java8");
    return bin;
}

// What a run of the command may write to standard error.
enum class Stderr {
    Nothing, // the test fails on anything there (a stray library warning, say)
    Refusal, // a usage error or a refusal: the test fails when nothing is there
};

// The command on `args` (after `env`): its exit status and its standard
// output, followed by its standard error, which must be as `expected`.
std::pair<int, std::string> convert(const fs::path &bin, const std::string &args,
                                    Stderr expected = Stderr::Nothing, const std::string &env = "")
{
    const fs::path err = bin / "stderr.txt";
    auto [status, out] = run_command(env + sh_quote(path_to_utf8(bin / "vellaro-convert")) + " "
                                     + args + " 2>" + sh_quote(path_to_utf8(err)));
    std::ifstream in(err, std::ios::binary);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    if (expected == Stderr::Nothing)
        EXPECT_EQ(said, "") << "standard error of: " << args;
    else
        EXPECT_NE(said, "") << "nothing on standard error of: " << args;
    return {status, out + said};
}

} // namespace

TEST(Cli, UsageErrorsExitWithTwo)
{
    const fs::path bin = install_program("usage");
    struct Case
    {
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {"", "폴더를 지정하세요"},
        {"--bogus /tmp", "알 수 없는 옵션입니다: --bogus"},
        {"--encoding latin1 /tmp", "--encoding"},
        {"--crs EPSG:3857 /tmp", "--crs"},
        {"--line-style highway=motorway /tmp", "--line-style"},
        {"--split-length 3 /tmp", "--split-length"},
        {"--split A1 --no-split /tmp", "함께 쓸 수 없습니다"},
        {"--engine java /tmp", "--engine: auto, native, osmosis 중 하나"},
        {"--jobs 0 /tmp", "--jobs: 1 이상의 정수"},
        {"--jobs -2 /tmp", "--jobs: 1 이상의 정수"},
        {"--jobs two /tmp", "--jobs: 1 이상의 정수"},
        {"--jobs 2x /tmp", "--jobs: 1 이상의 정수"},
        {"--jobs 99999999999 /tmp", "--jobs: 1 이상의 정수"},
        {sh_quote(path_to_utf8(bin / "no such folder")), "폴더가 아닙니다"},
    };
    for (const Case &c : cases) {
        const auto [status, out] = convert(bin, c.args, Stderr::Refusal);
        EXPECT_EQ(status, 2) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    const auto [status, out] = convert(bin, "--help");
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("사용법: vellaro-convert"), std::string::npos);
}

// A column named on the command line that the first shapefile lacks is a
// usage error that lists the file's columns; nothing is converted.
TEST(Cli, UnknownColumnsAreUsageErrors)
{
    const fs::path bin = install_program("columns");
    const fs::path work = vellaro::test::scratch_dir("cli/columns/work");
    write_fixture(work / "parcels.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 1));
    const std::string listed = "parcels.shp의 컬럼: PNU, JIBUN, BCHK, COL_ADM_SE, A2";
    const std::string cases[]
        = {"--name-column NOPE", "--tag-column NOPE", "--split NOPE", "--name-column jibun"};
    for (const std::string &args : cases) {
        const auto [status, out]
            = convert(bin, args + " " + sh_quote(path_to_utf8(work)), Stderr::Refusal);
        EXPECT_EQ(status, 2) << args << "\n" << out;
        EXPECT_NE(out.find("컬럼이 없습니다. " + listed), std::string::npos) << args << "\n" << out;
        EXPECT_EQ(out.find("매핑 생성"), std::string::npos) << args << "\n" << out;
    }
    EXPECT_FALSE(fs::exists(work / "parcels.map"));
    EXPECT_FALSE(fs::exists(bin / "split_result"));
}

TEST(Cli, ConvertsWithTheWindowsDefaultsAndOverrides)
{
    const fs::path bin = install_program("run");
    const fs::path work = vellaro::test::scratch_dir("cli/run/work");
    write_fixture(work / "LSMD_11000.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 2));

    // Defaults: split mode on by the COL_ADM_SE column; names from JIBUN.
    auto [status, out] = convert(bin, sh_quote(path_to_utf8(work)));
    EXPECT_EQ(status, 0) << out;
    const std::string head
        = "✅ 지역 코드 2개 로드.\n"
          "ℹ️ 내장 지역 코드 538개 (현행 285개, 옛 코드 253개).\n"
          "📂 선택: 1개 파일\n"
          "✅ 자동분할 기준: COL_ADM_SE\n"
          "✅ 컬럼 로드 (cp949)\n"
          "⚙️ 매핑 생성 완료 (Line: 13+, Point: 16+)\n"
          "⚙️ 지도 엔진: 내장\n"
          "✂️ 자동 분할 시작...\n"
          "[1/1] 'LSMD_11000.shp'...\n";
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    EXPECT_NE(out.find("\n\n🎉 완료! '"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(bin / "split_result" / "서울특별시_11000.map"));
    EXPECT_EQ(out.find("\033["), std::string::npos); // no colours into a pipe

    // Overrides: no split, another line style; the map lands in the folder.
    std::tie(status, out) = convert(bin,
                                    "--no-split --line-style barrier=fence --encoding cp949 "
                                        + sh_quote(path_to_utf8(work)));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("ℹ️ 일반 모드...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("✅ 성공: 서울특별시_11000.map\n🎨 지도 테마: vellaro-theme.xml (압축본 "
                       "vellaro-theme.zip, 다른 테마에 넣을 규칙 vellaro-theme-rules.xml) — 지도와 "
                       "함께 앱에 복사하세요.\n📊 지도 1개 중 1개 성공, 0개 실패\n🎉 작업 완료.\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(work / "서울특별시_11000.map"));
    // The theme beside the map, and the same theme zipped.
    EXPECT_TRUE(fs::exists(work / "vellaro-theme.xml"));
    EXPECT_TRUE(fs::exists(work / "vellaro-theme.zip"));
    EXPECT_TRUE(fs::exists(work / "vellaro-theme-rules.xml"));
}

// The sample folder: written where asked (folders made on the way), then
// converted as the user is told to; a place it cannot be written says so.
TEST(Cli, SampleFolderToTryTheProgramOn)
{
    const fs::path bin = install_program("sample");
    const fs::path sample = vellaro::test::scratch_dir("cli/sample/work") / "예제 자료" / "지적도";
    auto [status, out] = convert(bin, "--sample " + sh_quote(path_to_utf8(sample)));
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "예제 셰이프파일 2개를 만들었습니다: " + path_to_utf8(sample)
                  + "\n변환해 보세요: vellaro-convert '" + path_to_utf8(sample) + "'\n");

    std::tie(status, out) = convert(bin, sh_quote(path_to_utf8(sample)));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("📂 선택: 2개 파일\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(bin / "split_result" / "서울특별시_11000.map")) << out;

    const fs::path blocked = sample / "LSMD_CONT_LDREG_11000.shp" / "안";
    std::tie(status, out)
        = convert(bin, "--sample " + sh_quote(path_to_utf8(blocked)), Stderr::Refusal);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(
        out.rfind("vellaro-convert: 예제 폴더를 만들 수 없습니다: " + path_to_utf8(blocked), 0), 0u)
        << out;
    EXPECT_NE(out.find("쓸 수 있는 폴더를 지정하세요"), std::string::npos) << out;
    EXPECT_EQ(convert(bin, "--sample", Stderr::Refusal).first, 2);
}

// The engine: the built-in one unless Osmosis is named, whatever the program
// folder holds; the OSM file stays unless --no-osm says otherwise.
TEST(Cli, EngineChoice)
{
    const fs::path full = install_program("engine_full");
    const fs::path bare = vellaro::test::scratch_dir("cli/engine_bare/bin");
    place_command(bare);
    struct Case
    {
        fs::path bin;
        std::string args;
        std::string engine_line;
        bool osm_kept = true;
    };
    const Case cases[] = {
        {full, "", "⚙️ 지도 엔진: 내장\n"},
        {full, "--engine auto", "⚙️ 지도 엔진: 내장\n"},
        {full, "--engine native", "⚙️ 지도 엔진: 내장\n"},
        {full, "--engine osmosis", "⚙️ 지도 엔진: Osmosis\n"},
        {bare, "", "⚙️ 지도 엔진: 내장\n"},
        {bare, "--engine auto", "⚙️ 지도 엔진: 내장\n"},
        {bare, "--no-osm", "⚙️ 지도 엔진: 내장\n", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        const fs::path work = vellaro::test::scratch_dir("cli/engine/work" + std::to_string(n++));
        write_fixture(work / "parcels.shp",
                      cadastral_layer(Encoding::Utf8, 5186, false, {"41000"}, 2));
        const auto [status, out]
            = convert(c.bin, c.args + " --no-split " + sh_quote(path_to_utf8(work)));
        EXPECT_EQ(status, 0) << c.args << "\n" << out;
        EXPECT_NE(out.find("⚙️ 매핑 생성 완료 (Line: 13+, Point: 16+)\n" + c.engine_line),
                  std::string::npos)
            << c.args << "\n"
            << out;
        EXPECT_NE(out.find("✅ 성공: parcels.map\n"), std::string::npos) << out;
        EXPECT_EQ(fs::exists(work / "parcels.osm"), c.osm_kept) << c.args;
        const auto lines = vellaro::test::read_map(work / "parcels.map", 33, 124, 43, 132);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string &l) { return l.rfind("POI ", 0) == 0; }),
                  2)
            << c.args << "\n"
            << ::testing::PrintToString(lines);
    }
}

TEST(Cli, AnyFailedFileExitsWithOne)
{
    const fs::path bin = install_program("fail");
    const fs::path work = vellaro::test::scratch_dir("cli/fail/work");
    // utf-8 forced on a cp949 file: the read fails.
    write_fixture(work / "parcels.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"41000"}, 1));
    const auto [status, out]
        = convert(bin, "--encoding utf-8 --no-split " + sh_quote(path_to_utf8(work)));
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("❌ 실패: parcels.shp\n"), std::string::npos) << out;
}

// A layer of points or lines once gave an empty map called a success: it is
// refused by its type, with the reason, before anything is written.
TEST(Cli, PointAndLineLayersFailBeforeAnythingIsWritten)
{
    const fs::path bin = install_program("layer_type");
    struct Case
    {
        FixtureShape shape;
        const char *wkt;
        const char *says;
    };
    const Case cases[] = {
        {FixtureShape::Point, "POINT (200000 550000)",
         "'parcels.shp'은(는) 점(Point) 셰이프파일이라"},
        {FixtureShape::LineString, "LINESTRING (200000 550000, 200010 550010)",
         "'parcels.shp'은(는) 선(PolyLine) 셰이프파일이라"},
    };
    int n = 0;
    for (const Case &c : cases) {
        for (const char *mode : {"--no-split", "--split COL_ADM_SE"}) {
            SCOPED_TRACE(std::string(c.wkt) + " " + mode);
            const fs::path work
                = vellaro::test::scratch_dir("cli/layer_type/work" + std::to_string(n++));
            FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2);
            fx.shape = c.shape;
            for (FixtureRow &r : fx.rows)
                r.wkt = c.wkt;
            write_fixture(work / "parcels.shp", fx);
            const auto [status, out]
                = convert(bin, std::string(mode) + " " + sh_quote(path_to_utf8(work)));
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find(c.says), std::string::npos) << out;
            EXPECT_EQ(out.find("✅ 성공"), std::string::npos) << out;
            EXPECT_FALSE(fs::exists(work / "parcels.map"));
            EXPECT_FALSE(fs::exists(work / "parcels.osm"));
            EXPECT_FALSE(fs::exists(bin / "split_result" / "서울특별시_11000.shp"));
            EXPECT_FALSE(fs::exists(bin / "split_result" / "서울특별시_11000.map"));
        }
    }
}

// Another layer sorting first once gave every map without lot numbers and
// exit 0: each file takes its own columns, said when the folder is read; a
// column named on the command line goes for every file.
TEST(Cli, FilesWhoseColumnsDifferTakeTheirOwnUnlessOneIsNamed)
{
    const fs::path bin = install_program("mixed");
    const fs::path work = vellaro::test::scratch_dir("cli/mixed/work");
    FixtureLayer other = cadastral_layer(Encoding::Utf8, 5186, false, {"41000"}, 2);
    other.columns[1].name = "NAME";
    other.columns[3].name = "A1";
    write_fixture(work / "A_bldg.shp", other);
    write_fixture(work / "LSMD_11000.shp",
                  cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2));
    write_fixture(work / "LSMD_11010.shp",
                  cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2));

    auto [status, out] = convert(bin, "--no-split " + sh_quote(path_to_utf8(work)));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(
        out.find(
            "⚠️ 파일마다 컬럼이 다릅니다. 파일마다 다음 컬럼을 씁니다:\n"
            "   · A_bldg.shp: Name 컬럼 'NAME', 분할 기준 'A1'\n"
            "   · 나머지 2개 파일: Name 컬럼 'JIBUN', 분할 기준 'COL_ADM_SE'\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("🔍 로딩: A_bldg\n   🏷️ Name 컬럼: 'NAME'\n"), std::string::npos)
        << out;
    const auto lines = vellaro::test::read_map(work / "A_bldg.map", 33, 124, 43, 132);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.rfind("POI name=", 0) == 0; }),
              2)
        << ::testing::PrintToString(lines);

    std::tie(status, out)
        = convert(bin, "--no-split --name-column JIBUN " + sh_quote(path_to_utf8(work)));
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("❌ 'A_bldg.shp'에 'JIBUN' 컬럼이 없습니다 (이 파일의 컬럼: PNU, NAME, "
                       "BCHK, A1, A2)."),
              std::string::npos)
        << out;
}

// However many files are converted at once, the command prints the same lines.
TEST(Cli, JobsLeaveTheLogAsItIs)
{
    const fs::path bin = install_program("jobs");
    const fs::path work = vellaro::test::scratch_dir("cli/jobs/work");
    write_fixture(work / "LSMD_11000.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 4));
    write_fixture(work / "parcels.shp", cadastral_layer(Encoding::Utf8, 5186, true, {"41000"}, 6));
    write_fixture(work / "more.shp", cadastral_layer(Encoding::Utf8, 5186, true, {"26000"}, 3));
    std::vector<std::string> logs;
    for (const char *jobs : {"1", "3"}) {
        const auto [status, out] = convert(bin,
                                           std::string("--engine native --no-split --jobs ") + jobs
                                               + " " + sh_quote(path_to_utf8(work)));
        EXPECT_EQ(status, 0) << out;
        logs.push_back(out);
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_NE(logs[1].find("📊 지도 3개 중 3개 성공, 0개 실패\n"), std::string::npos) << logs[1];
}

namespace {

// An Osmosis launcher that fails the way Java does: log lines, an exception
// with its stack, and a failing exit code. Only for the case where the
// build's failure is the point.
void install_failing_osmosis(const fs::path &bin)
{
    fs::remove(bin / "osmosis-0.48.3");
    fs::create_directories(bin / "osmosis-0.48.3" / "bin");
    const fs::path launcher = bin / "osmosis-0.48.3" / "bin" / "osmosis";
    std::ofstream(launcher)
        << "#!/bin/sh\n"
           "echo 'INFO: Osmosis Version 0.48.3'\n"
           "echo 'SEVERE: Thread for task 2-mapfile-writer failed'\n"
           "echo 'java.lang.IllegalArgumentException: invalid tag value'\n"
           "printf '\\tat org.mapsforge.map.writer.Writer.run(Writer.java:1)\\n'\n"
           "exit 1\n";
    fs::permissions(launcher, fs::perms::owner_all);
}

} // namespace

// How a run ends, as the user of the command sees it: the exit status and
// the lines that say why.
TEST(Cli, RunOutcomes)
{
    struct Case
    {
        std::string name;
        std::function<void(const fs::path &work, const fs::path &bin)> prepare;
        std::string args; // before the folder
        std::string env; // before the command
        int status;
        std::vector<std::string> says;
        std::vector<std::string> never;
    };
    const FixtureLayer seoul = cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 2);
    const Case cases[] = {
        {"wrong coordinate system: nothing lands in the map area",
         [&](const fs::path &work, const fs::path &) { write_fixture(work / "a.shp", seoul); },
         "--no-split --crs EPSG:5179",
         "",
         1,
         {"❌ 지도 영역(북위 33~43°, 동경 124~132°) 안에 들어오는 도형이 없어 빈 지도가 됩니다. "
          "데이터 범위: 북위 24.",
          "좌표계(EPSG:5179)가 데이터와 맞는지 확인하세요.\n❌ 실패: a.shp\n",
          "📊 지도 1개 중 0개 성공, 1개 실패\n"
          "⚠️ 지도 1개 중 1개를 만들지 못했습니다. 로그에서 실패 이유를 "
          "확인하세요.\n"},
         {"✅ 성공", "[Start Osmosis]", "🎉"}},
        {"one parcel of two outside the map area",
         [&](const fs::path &work, const fs::path &) {
             FixtureLayer fx = cadastral_layer(Encoding::Utf8, 4326, false, {"11000"}, 2);
             fx.rows[1].wkt = square_wkt(100.5, 13.7, 0.001); // Bangkok
             write_fixture(work / "b.shp", fx);
         },
         "--no-split",
         "",
         0,
         {"⚠️ 도형 2개 중 테두리 1개, 중심점 1개가 지도 영역(북위 33~43°, "
          "동경 "
          "124~132°) "
          "밖에 "
          "있어 지도에 나오지 않습니다.\n",
          "✅ 성공: b.map\n🎨 지도 테마: vellaro-theme.xml", "\n📊 지도 1개 중 1개 성공, 0개 실패\n"},
         {"❌"}},
        {"a folder without shapefiles",
         [](const fs::path &work, const fs::path &) {
             std::ofstream(work / "readme.txt") << "no maps here\n";
         },
         "",
         "",
         1,
         {"📂 선택: 0개 파일\n❌ 폴더에 셰이프파일(.shp)이 없습니다: "},
         {"매핑 생성"}},
        {"a failed build says why",
         [&](const fs::path &work, const fs::path &bin) {
             write_fixture(work / "c.shp", seoul);
             install_failing_osmosis(bin);
         },
         "--engine osmosis --no-split --encoding cp949",
         "",
         1,
         {"❌ [실패] .map 미생성\n   SEVERE: Thread for task 2-mapfile-writer failed\n"
          "   java.lang.IllegalArgumentException: invalid tag value\n",
          "\tat org.mapsforge"}, // the whole output still goes to standard output
         {"   \tat"}},
        {"Korean output names under the C locale",
         [&](const fs::path &work, const fs::path &) {
             write_fixture(work / "LSMD_11000.shp", seoul);
         },
         "--no-split",
         "env LANG=C LC_ALL=C ",
         0,
         {"✅ 성공: 서울특별시_11000.map\n"},
         {"❌"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "outcome" + std::to_string(n++);
        const fs::path bin = install_program(id);
        const fs::path work = vellaro::test::scratch_dir("cli/" + id + "/자료");
        c.prepare(work, bin);
        const auto [status, out]
            = convert(bin, c.args + " " + sh_quote(path_to_utf8(work)), Stderr::Nothing, c.env);
        EXPECT_EQ(status, c.status) << out;
        for (const std::string &text : c.says)
            EXPECT_NE(out.find(text), std::string::npos) << text << "\n---\n" << out;
        for (const std::string &text : c.never)
            EXPECT_EQ(out.find(text), std::string::npos) << text << "\n---\n" << out;
    }
}

namespace {

// Process group of a running process, from /proc; 0 when it is gone.
int process_group(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    int ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    return state == 'Z' ? 0 : pgrp;
}

bool group_alive(int pgrp)
{
    for (const auto &e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos
            && process_group(std::stoi(name)) == pgrp)
            return true;
    }
    return false;
}

} // namespace

// A signal to the command during a map build ends the build's whole process
// group, removes the unfinished map and exits with 128 + the signal.
TEST(Cli, SignalsEndTheBuildAndItsProcessGroup)
{
    struct Case
    {
        int signal;
        int status;
    };
    for (const Case c : {Case {SIGTERM, 143}, Case {SIGINT, 130}}) {
        SCOPED_TRACE(c.signal);
        const std::string id = "signal" + std::to_string(c.signal);
        const fs::path bin = install_program(id);
        const fs::path work = vellaro::test::scratch_dir("cli/" + id + "/work");
        write_large_fixture(work / "big.shp", 20000);
        const fs::path out_file = work.parent_path() / "out.txt";

        const std::string program = path_to_utf8(bin / "vellaro-convert");
        const std::string folder = path_to_utf8(work);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execl(program.c_str(), program.c_str(), "--engine", "osmosis", "--no-split",
                    folder.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // Wait until Java works on the OSM file, and note its process group.
        const std::string osm = path_to_utf8(work / "big.osm");
        int group = 0;
        for (int i = 0; i < 6000 && group == 0; ++i) {
            for (int p : vellaro::test::processes_mentioning(osm))
                group = process_group(p);
            if (group == 0)
                ::usleep(50000);
        }
        ASSERT_NE(group, 0) << "no build to stop";
        EXPECT_NE(group, ::getpgrp()); // the build runs in a group of its own

        ::kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);

        EXPECT_FALSE(group_alive(group)); // nothing of the build is left
        EXPECT_FALSE(fs::exists(work / "big.map"));
        std::ifstream in(out_file);
        const std::string out((std::istreambuf_iterator<char>(in)), {});
        EXPECT_FALSE(fs::exists(work / "run_big.sh"));
        EXPECT_NE(
            out.find(
                "⏹ 중지됨\n   🧹 완성되지 않은 파일을 지웠습니다: run_big.sh"),
            std::string::npos)
            << out;
        EXPECT_NE(out.find("\n📊 지도 1개 중 0개 성공, 0개 실패, 1개 중지\n"), std::string::npos)
            << out;
    }
}

// --render draws a map into a PNG file; a map it cannot draw and a picture it
// cannot save end with 1 and a line saying why, wrong options with 2.
TEST(Cli, RendersAPictureOfAMap)
{
    const fs::path bin = install_program("render");
    const fs::path work = vellaro::test::scratch_dir("cli/render/work");
    write_fixture(work / "LSMD_11000.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 6));
    auto [status, out] = convert(bin, "--no-split " + sh_quote(path_to_utf8(work)));
    ASSERT_EQ(status, 0) << out;
    const fs::path map = work / "서울특별시_11000.map";
    const fs::path png = work / "picture.png";
    std::tie(status, out) = convert(bin,
                                    "--render " + sh_quote(path_to_utf8(map)) + " "
                                        + sh_quote(path_to_utf8(png)) + " --size 300x200");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("300x200, 확대 16"), std::string::npos) << out;
    EXPECT_EQ(QImageReader(QString::fromStdString(path_to_utf8(png))).size(), QSize(300, 200));

    std::ifstream in(map, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(work / "half.map", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    struct Case
    {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"--render " + sh_quote(path_to_utf8(work / "half.map")) + " x.png", 1, "쓰다 만 파일"},
        {"--render " + sh_quote(path_to_utf8(work / "none.map")) + " x.png", 1,
         "지도 파일이 없습니다"},
        {"--render " + sh_quote(path_to_utf8(map)) + " /no/such/folder/x.png", 1,
         "그림을 저장할 수 없습니다"},
        {"--render " + sh_quote(path_to_utf8(map)), 2, "지도 파일과 PNG 파일을"},
        {"--render " + sh_quote(path_to_utf8(map)) + " x.png --size 3x3", 2, "--size"},
        {"--render " + sh_quote(path_to_utf8(map)) + " x.png --zoom 25", 2, "--zoom"},
        {"--render " + sh_quote(path_to_utf8(map)) + " x.png --center 37.5", 2, "위도,경도"},
    };
    for (const Case &c : cases) {
        std::tie(status, out) = convert(bin, c.args, Stderr::Refusal);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
}
