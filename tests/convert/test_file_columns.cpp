// Files of one folder whose columns differ: each takes its own name and split
// column, a column a file lacks fails that file naming it, and a map without
// outlines, or without lot numbers when a name column was chosen, is no success.

#include "ColumnDetection.h"
#include "ConversionRun.h"
#include "Fixtures.h"
#include "FrontEnd.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellaro;
using namespace vellaro::fixtures;
using vellaro::test::default_regions;
using vellaro::test::RecordingHost;

namespace {

// A layer whose lot numbers stand in `name` and whose region codes in `split`.
FixtureLayer layer(const std::string &name, const std::string &split, const std::string &code,
                   const std::string &lot = "12-1대")
{
    FixtureLayer fx;
    fx.epsg = 5186;
    fx.columns = {
        {"PNU", ColumnType::Text, 19}, {name, ColumnType::Text, 20}, {split, ColumnType::Text, 10}};
    const Origin o = korea_origin(5186);
    for (int i = 0; i < 2; ++i)
        fx.rows.push_back(
            {{std::string(code + "10100100010000"), lot, code}, square_wkt(o.x + 30 * i, o.y, 20)});
    return fx;
}

long pois_named(const fs::path &map)
{
    const std::vector<std::string> lines = vellaro::test::read_map(map, 33, 124, 43, 132);
    return std::count_if(lines.begin(), lines.end(), [](const std::string &l) {
        return l.rfind("POI ", 0) == 0 && l.find("name=12-1대") != std::string::npos;
    });
}

bool has_line(const RecordingHost &host, const std::string &line)
{
    const std::vector<std::string> m = host.messages();
    return std::find(m.begin(), m.end(), line) != m.end();
}

struct Folder
{
    fs::path dir;
    RunSettings settings;
};

// A building layer (NAME, A1) that sorts first, beside a cadastral file
// (JIBUN, COL_ADM_SE), with the columns the window proposes for them.
Folder mixed_folder(const std::string &name, bool split)
{
    Folder f;
    f.dir = vellaro::test::scratch_dir("file_columns/" + name);
    write_fixture(f.dir / "A_bldg.shp", layer("NAME", "A1", "41000"));
    write_fixture(f.dir / "LSMD_11000.shp", layer("JIBUN", "COL_ADM_SE", "11000"));
    RunSettings &s = f.settings;
    s.engine = EngineChoice::Builtin;
    s.target_dir = path_to_utf8(f.dir);
    s.shp_files = {"A_bldg.shp", "LSMD_11000.shp"};
    const auto p = propose_columns(f.dir, s.shp_files, [](const std::string &, LogTag) {});
    EXPECT_TRUE(p);
    s.sel_name = p->name_column.value_or("");
    s.split_col = p->split_column.value_or("");
    s.name_column_of = p->name_columns;
    s.split_column_of = p->split_columns;
    s.split = split;
    return f;
}

} // namespace

// The building layer sorting first once gave both maps without lot numbers,
// and the run called them a success.
TEST(FileColumns, EachFileTakesItsOwnColumnsAndSaysWhichInBothModes)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "ordinary");
        Folder f = mixed_folder(split ? "own_split" : "own", split);
        const fs::path base
            = vellaro::test::scratch_dir(std::string("file_columns/bin_") + (split ? "s" : "o"));
        RecordingHost host;
        const RunOutcome outcome = run_process(f.settings, vellaro::test::paths_with_runtime(base),
                                               default_regions(), host);
        EXPECT_EQ(outcome.failed, 0) << ::testing::PrintToString(host.messages());
        EXPECT_EQ(outcome.converted, 2);
        const fs::path out = split ? base / "split_result" : f.dir;
        EXPECT_EQ(pois_named(out / (split ? "경기도_41000.map" : "A_bldg.map")), 2);
        EXPECT_EQ(pois_named(out / "서울특별시_11000.map"), 2);
        const std::string split_of_a = split ? ", 분할 기준: 'A1'" : "";
        const std::string split_of_b = split ? ", 분할 기준: 'COL_ADM_SE'" : "";
        EXPECT_TRUE(has_line(host, "   🏷️ Name 컬럼: 'NAME'" + split_of_a))
            << ::testing::PrintToString(host.messages());
        EXPECT_TRUE(has_line(host, "   🏷️ Name 컬럼: 'JIBUN'" + split_of_b));
    }
}

// A column the user chose goes for every file: one that lacks it fails with
// a line that names the column and lists the file's columns.
TEST(FileColumns, AChosenColumnAFileLacksFailsThatFileNamingIt)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "ordinary");
        Folder f = mixed_folder(split ? "chosen_split" : "chosen", split);
        f.settings.sel_name = "JIBUN"; // the user's choice
        f.settings.name_column_of.clear();
        const fs::path base
            = vellaro::test::scratch_dir(std::string("file_columns/bin_c") + (split ? "s" : "o"));
        RecordingHost host;
        const RunOutcome outcome = run_process(f.settings, vellaro::test::paths_with_runtime(base),
                                               default_regions(), host);
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.converted, 1);
        // The input's failure in split mode says "오류: " before the reason.
        const std::string line = std::string(split ? "❌ 오류: " : "❌ ")
            + "'A_bldg.shp'에 'JIBUN' 컬럼이 없습니다 (이 파일의 컬럼: PNU, NAME, A1). 이 파일에 "
              "있는 컬럼을 고르세요.";
        EXPECT_TRUE(has_line(host, line)) << ::testing::PrintToString(host.messages());
        EXPECT_FALSE(fs::exists(f.dir / "A_bldg.map"));
        EXPECT_FALSE(fs::exists(base / "split_result" / "경기도_41000.shp"));
    }
}

// A map without lot numbers is a success only when no name column was
// chosen; one without an outline never is.
TEST(FileColumns, MapsWithoutLotNumbersOrOutlines)
{
    const fs::path dir = vellaro::test::scratch_dir("file_columns/empty_values");
    write_fixture(dir / "blank.shp", layer("JIBUN", "COL_ADM_SE", "11000", ""));
    FixtureLayer flat = layer("JIBUN", "COL_ADM_SE", "11000");
    const Origin o = korea_origin(5186);
    for (FixtureRow &r : flat.rows) // rings without area: no outline survives their repair
        r.wkt = "POLYGON ((" + std::to_string(o.x) + " " + std::to_string(o.y) + ", "
            + std::to_string(o.x + 10) + " " + std::to_string(o.y) + ", " + std::to_string(o.x)
            + " " + std::to_string(o.y) + "))";
    write_fixture(dir / "flat.shp", flat);
    struct Case
    {
        const char *file;
        const char *name_column;
        bool made;
        const char *says;
    };
    const Case cases[] = {
        {"blank.shp", "JIBUN", false,
         "❌ Name 컬럼 'JIBUN'에 값이 하나도 없어 지번 없는 지도가 됩니다."},
        {"blank.shp", "", true, "✅ 성공: blank.map"},
        {"flat.shp", "", false, "❌ 지도에 넣을 필지 경계가 없습니다"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.name_column);
        RunSettings s;
        s.engine = EngineChoice::Builtin;
        s.target_dir = path_to_utf8(dir);
        s.shp_files = {c.file};
        s.sel_name = c.name_column;
        const fs::path base
            = vellaro::test::scratch_dir("file_columns/bin_e" + std::to_string(n++));
        RecordingHost host;
        const RunOutcome outcome
            = run_process(s, vellaro::test::paths_with_runtime(base), RegionTable {}, host);
        EXPECT_EQ(outcome.converted, c.made ? 1 : 0);
        const std::vector<std::string> m = host.messages();
        EXPECT_TRUE(std::any_of(m.begin(), m.end(), [&](const std::string &l) {
            return l.rfind(c.says, 0) == 0;
        })) << ::testing::PrintToString(m);
        const std::string stem = std::string(c.file).substr(0, std::string(c.file).size() - 4);
        EXPECT_EQ(fs::exists(dir / (stem + ".map")), c.made);
        EXPECT_EQ(fs::exists(dir / (stem + ".osm")), c.made);
        fs::remove(dir / (stem + ".map"));
        fs::remove(dir / (stem + ".osm"));
    }
}
