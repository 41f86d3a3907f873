// Folder listing, the encoding probe on the first row and the default columns.

#include "ColumnDetection.h"
#include "Fixtures.h"
#include "FrontEnd.h"

#include "StoredZip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace vellaro;
using namespace vellaro::fixtures;

namespace {

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

void touch(const fs::path &p)
{
    std::ofstream(p) << "x";
}

} // namespace

TEST(ListShapefiles, KeepsNamesEndingInShpAnyCaseFilesAndFoldersAlike)
{
    ScratchDir dir("list");
    for (const char *name :
         {"a.SHP", "b.Shp", "c.shp.xml", "a.shx", "notes.txt", "shp", "지번.shp"})
        touch(dir / name);
    fs::create_directories(dir / "x.shp");
    fs::create_directories(dir / "deeper");
    touch(dir / "deeper" / "inner.shp");

    const std::vector<std::string> names = list_shapefiles(dir.path());
    EXPECT_EQ(sorted(names), sorted({"a.SHP", "b.Shp", "x.shp", "지번.shp"}));
    EXPECT_TRUE(list_shapefiles(dir / "deeper").size() == 1);
    EXPECT_THROW(list_shapefiles(dir / "gone"), fs::filesystem_error);
}

// The zipped theme that a run writes beside its maps is no input: a second
// run in the folder lists the shapefiles and the data zips alone.
TEST(ListShapefiles, LeavesOutTheZippedThemeBesideTheMaps)
{
    ScratchDir dir("list_theme");
    touch(dir / "a.shp");
    for (const char *zip : {"vellaro-theme.zip", "data.zip"}) {
        std::ofstream out(dir / zip, std::ios::binary);
        out << stored_zip({{"vellaro-theme.xml", "<rendertheme/>"}});
    }
    EXPECT_EQ(sorted(list_shapefiles(dir.path())), sorted({"a.shp", "data.zip"}));
}

TEST(ReadColumns, ProbesUtf8ThenCp949)
{
    struct Case
    {
        const char *name;
        Encoding written;
        bool korean_names;
        bool korean_values;
        Encoding expected;
    };
    const Case cases[] = {
        {"ascii only", Encoding::Cp949, false, false, Encoding::Utf8},
        {"cp949 values", Encoding::Cp949, false, true, Encoding::Cp949},
        {"cp949 names", Encoding::Cp949, true, false, Encoding::Cp949},
        {"utf-8 values", Encoding::Utf8, false, true, Encoding::Utf8},
        {"utf-8 names and values", Encoding::Utf8, true, true, Encoding::Utf8},
        {"euc-kr values", Encoding::EucKr, false, true, Encoding::Cp949},
    };
    ScratchDir dir("probe");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureLayer fx;
        fx.encoding = c.written;
        // The .cpg says otherwise; only the probe counts.
        fx.cpg = "UTF-8";
        const std::string jibun = c.korean_names ? "지번" : "JIBUN";
        fx.columns = {{"PNU", ColumnType::Text, 19},
                      {jibun, ColumnType::Text, 20},
                      {"COL_ADM_SE", ColumnType::Text, 5}};
        const std::string value = c.korean_values ? "산12-1임" : "12-1";
        fx.rows = {{{std::string("1100010100200120001"), value, std::string("11000")},
                    square_wkt(0, 0, 1)},
                   // Later rows play no part: cp949 text here leaves an ASCII sample utf-8.
                   {{std::string("x"), std::string("산1임"), std::string("1")}, ""}};
        const fs::path shp = dir / "sample.shp";
        write_fixture(shp, fx);

        const ColumnReading r = read_columns(shp);
        EXPECT_EQ(r.encoding, c.expected);
        EXPECT_EQ(r.columns, (std::vector<std::string> {"PNU", jibun, "COL_ADM_SE"}));
    }
}

TEST(ReadColumns, UnreadableSamplesThrowAndBareGeometryHasNoColumns)
{
    ScratchDir dir("unreadable");
    FixtureLayer bad;
    bad.encoding = std::nullopt; // bytes valid in none of the encodings
    bad.columns = {{"NAME", ColumnType::Text, 10}};
    bad.rows = {{{std::string("\xa2\xe8")}, square_wkt(0, 0, 1)}};
    write_fixture(dir / "bad.shp", bad);
    EXPECT_ANY_THROW(read_columns(dir / "bad.shp"));
    EXPECT_ANY_THROW(read_columns(dir / "missing.shp"));
    fs::create_directories(dir / "folder.shp");
    EXPECT_ANY_THROW(read_columns(dir / "folder.shp"));

    // Without its .dbf a shapefile has lost its attributes: unreadable too.
    FixtureLayer bare;
    bare.rows = {{{}, square_wkt(0, 0, 1)}};
    write_fixture(dir / "bare.shp", bare);
    EXPECT_EQ(read_columns(dir / "bare.shp").encoding, Encoding::Utf8);
    fs::remove(dir / "bare.dbf");
    EXPECT_ANY_THROW(read_columns(dir / "bare.shp"));
}

TEST(FindDefaultColumn, FirstMatchInFileOrderIgnoringCase)
{
    struct Case
    {
        std::vector<std::string> columns;
        const std::vector<std::string> *set;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{"PNU", "fclass", "TAG"}, &TAG_COLUMN_SET, "fclass"},
        {{"osmtag", "TAG"}, &TAG_COLUMN_SET, "osmtag"},
        {{"PNU", "Jibun", "NAME"}, &NAME_COLUMN_SET, "Jibun"},
        {{"kor_nm"}, &NAME_COLUMN_SET, "kor_nm"},
        {{"jıbun"}, &NAME_COLUMN_SET, "jıbun"}, // dotless i upper-cases to I
        {{"A1", "SIGUNGU_CD"}, &SPLIT_COLUMN_SET, "A1"},
        {{"col_adm_se"}, &SPLIT_COLUMN_SET, "col_adm_se"},
        {{"NAME_1", "ADM", "지번"}, &NAME_COLUMN_SET, std::nullopt},
        {{}, &SPLIT_COLUMN_SET, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(find_default_column(c.columns, *c.set), c.expected)
            << (c.columns.empty() ? "(none)" : c.columns.front());
}

// Every file is read, not the first alone: the folder takes the name column
// most files propose (and the split column, or none, most propose), the first
// file's among equals; files that propose another keep theirs, and files that
// cannot be read are named with the reason.
TEST(ProposeColumns, EveryFileIsReadAndEachThatDiffersKeepsItsOwn)
{
    struct File
    {
        std::string name;
        std::vector<std::string> columns; // empty: a point layer
    };
    struct Case
    {
        const char *what;
        std::vector<File> files;
        std::optional<std::string> name, split;
        ColumnOfFile name_of, split_of;
        std::vector<std::string> unreadable;
    };
    const std::vector<std::string> lsmd = {"PNU", "JIBUN", "COL_ADM_SE"};
    const std::vector<std::string> other = {"PNU", "NAME", "A1"};
    const Case cases[] = {
        {"another layer first",
         {{"a.shp", other}, {"b.shp", lsmd}, {"c.shp", lsmd}},
         "JIBUN",
         "COL_ADM_SE",
         {{"a.shp", "NAME"}},
         {{"a.shp", "A1"}},
         {}},
        {"one each: the first file's",
         {{"a.shp", other}, {"b.shp", lsmd}},
         "NAME",
         "A1",
         {{"b.shp", "JIBUN"}},
         {{"b.shp", "COL_ADM_SE"}},
         {}},
        {"most without a split column: no split",
         {{"a.shp", lsmd}, {"b.shp", {"PNU", "JIBUN"}}, {"c.shp", {"JIBUN"}}},
         "JIBUN",
         std::nullopt,
         {},
         {},
         {}},
        {"alike", {{"a.shp", lsmd}, {"b.shp", lsmd}}, "JIBUN", "COL_ADM_SE", {}, {}, {}},
        {"a point layer is named, not read",
         {{"a.shp", {}}, {"b.shp", lsmd}},
         "JIBUN",
         "COL_ADM_SE",
         {},
         {},
         {"a.shp"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("propose");
        std::vector<std::string> names;
        for (const File &f : c.files) {
            FixtureLayer fx;
            std::vector<Value> values;
            for (const std::string &col : f.columns.empty() ? lsmd : f.columns) {
                fx.columns.push_back({col, ColumnType::Text, 19});
                values.emplace_back(std::string("11650"));
            }
            fx.rows = {{values, square_wkt(200000, 550000, 10)}};
            if (f.columns.empty()) {
                fx.shape = FixtureShape::Point;
                fx.rows[0].wkt = "POINT (200000 550000)";
            }
            write_fixture(dir / f.name, fx);
            names.push_back(f.name);
        }
        std::vector<std::string> logged;
        const auto p = propose_columns(dir.path(), names,
                                       [&](const std::string &m, LogTag) { logged.push_back(m); });
        ASSERT_TRUE(p);
        EXPECT_EQ(p->name_column, c.name);
        EXPECT_EQ(p->split_column, c.split);
        EXPECT_EQ(p->name_columns, c.name_of);
        EXPECT_EQ(p->split_columns, c.split_of);
        std::vector<std::string> unreadable;
        for (const auto &[file, why] : p->unreadable) {
            unreadable.push_back(file);
            EXPECT_NE(why.find("점(Point) 셰이프파일이라"), std::string::npos) << why;
        }
        EXPECT_EQ(unreadable, c.unreadable);
        // Said at once where the files differ.
        const bool differ = !c.name_of.empty() || !c.unreadable.empty();
        EXPECT_EQ(logged.size(), (c.split ? 2u : 1u) + (differ ? 1u : 0u))
            << ::testing::PrintToString(logged);
    }
}
