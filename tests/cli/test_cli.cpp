// vellaro-convert, run as a user would: its options, output and exit codes.

#include "Fixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellaro;
using namespace vellaro::fixtures;
using vellaro::test::run_command;
using vellaro::test::sh_quote;

namespace {

// A program folder of its own for each test: a copy of the command beside
// links to the build's Osmosis and Java, so runs don't share their files.
fs::path install_program(const std::string &name)
{
    const fs::path bin = vellaro::test::scratch_dir("cli/" + name + "/bin");
    const fs::path built = fs::path(VELLARO_RUNTIME_BASE);
    fs::copy_file(built / "vellaro-convert", bin / "vellaro-convert");
    fs::create_directory_symlink(fs::absolute(built / "osmosis-0.48.3"), bin / "osmosis-0.48.3");
    fs::create_directory_symlink(fs::absolute(built / "java8"), bin / "java8");
    return bin;
}

std::pair<int, std::string> convert(const fs::path &bin, const std::string &args)
{
    return run_command(sh_quote(path_to_utf8(bin / "vellaro-convert")) + " " + args + " 2>&1");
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
        {"", "FOLDER is missing"},
        {"--bogus /tmp", "unknown option --bogus"},
        {"--encoding latin1 /tmp", "--encoding"},
        {"--crs EPSG:3857 /tmp", "--crs"},
        {"--line-style highway=motorway /tmp", "--line-style"},
        {"--split-length 3 /tmp", "--split-length"},
        {"--split A1 --no-split /tmp", "exclude"},
        {"--engine java /tmp", "--engine: expected auto, native or osmosis"},
        {sh_quote(path_to_utf8(bin / "no such folder")), "not a folder"},
    };
    for (const Case &c : cases) {
        const auto [status, out] = convert(bin, c.args);
        EXPECT_EQ(status, 2) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    const auto [status, out] = convert(bin, "--help");
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Usage: vellaro-convert"), std::string::npos);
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
          "⚙️ 지도 엔진: Osmosis\n"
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
    EXPECT_NE(out.find("✅ 성공: 서울특별시_11000.map\n🎉 작업 완료.\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(work / "서울특별시_11000.map"));
}

// The engine: named on the command line, or chosen by what the program
// folder holds (a folder without Osmosis and Java uses the built-in one).
TEST(Cli, EngineChoice)
{
    const fs::path full = install_program("engine_full");
    const fs::path bare = vellaro::test::scratch_dir("cli/engine_bare/bin");
    fs::copy_file(fs::path(VELLARO_RUNTIME_BASE) / "vellaro-convert", bare / "vellaro-convert");
    struct Case
    {
        fs::path bin;
        std::string args;
        std::string engine_line;
    };
    const Case cases[] = {
        {full, "--engine native", "⚙️ 지도 엔진: 내장\n"},
        {full, "--engine osmosis", "⚙️ 지도 엔진: Osmosis\n"},
        {bare, "", "⚙️ 지도 엔진: 내장\n"},
        {bare, "--engine auto", "⚙️ 지도 엔진: 내장\n"},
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
