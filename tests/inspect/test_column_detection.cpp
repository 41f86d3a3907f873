// Folder listing, the encoding probe on the first row and the default columns.

#include "ColumnDetection.h"
#include "Fixtures.h"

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
