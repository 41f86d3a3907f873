// Naming rules of the conversion run and split mode.

#include "ConversionRun.h"
#include "RegionTable.h"
#include "SingleFile.h"
#include "SplitMode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellaro;

namespace {

RegionTable default_regions()
{
    RegionTable t;
    parse_sigungu_text(DEFAULT_SIGUNGU_DATA, t);
    t.SIGUNGU_DICT["99999"] = ""; // known under an empty name
    t.SIGUNGU_DICT["12345"] = "12345"; // known under its own code
    return t;
}

} // namespace

TEST(RunRules, ForcedNameFromLeftmostRunOfFiveDigits)
{
    const RegionTable regions = default_regions();
    struct Case
    {
        const char *file;
        std::optional<std::string> forced;
    };
    const Case cases[] = {
        {"parcel_11000.shp", "서울특별시_11000"},
        {"11000123.shp", "서울특별시_11000"}, // first five of a longer run
        {"1100_41000.shp", "경기도_41000"}, // short runs passed over
        {"77777_11000.shp", std::nullopt}, // only the leftmost run is tried
        {"parcel.shp", std::nullopt},
        {"12345.shp", std::nullopt}, // name equals the code
        {"99999.shp", "_99999"}, // empty name is a name
        {"x\xD9\xA1\xD9\xA1\xD9\xA0\xD9\xA0\xD9\xA0.shp", std::nullopt}, // Arabic-Indic digits
        {"LSMD_CONT_LDREG_11140.shp", "서울특별시 중구_11140"}, // built-in table
        {"LSMD_CONT_LDREG_42110.shp", "강원도 춘천시_42110"}, // a former code
        {"LSMD_CONT_LDREG_52000.shp", "전북특별자치도_52000"}, // a 시도 code filled up
        {"LSMD_CONT_LDREG_98765.shp", std::nullopt}, // in neither table
    };
    for (const Case &c : cases)
        EXPECT_EQ(forced_name_for(c.file, regions), c.forced) << c.file;

    // Names from the user's region file are cleaned up like split file names.
    RegionTable hostile;
    parse_sigungu_text("11000,../escaped\n41000,..\\up\n26000,a:b*c?\"<>|\x01"
                       "d\t\n",
                       hostile);
    EXPECT_EQ(forced_name_for("LSMD_CONT_LDREG_11000.shp", hostile), ".._escaped_11000");
    EXPECT_EQ(forced_name_for("x41000.shp", hostile), ".._up_41000");
    EXPECT_EQ(forced_name_for("x26000.shp", hostile), "a_b_c______d_26000");
    EXPECT_EQ(split_file_name("11000", hostile), ".._escaped_11000.shp");
    EXPECT_EQ(region_code_in_name("a\xD9\xA1\xD9\xA1\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0"),
              "\xD9\xA1\xD9\xA1\xD9\xA0\xD9\xA0\xD9\xA0");
}

TEST(RunRules, OutputBaseName)
{
    struct Case
    {
        const char *file;
        std::optional<std::string> forced;
        const char *base;
    };
    const Case cases[] = {
        {"/d/parcel.shp", std::nullopt, "parcel"},
        {"/d/a.b.shp", std::nullopt, "a.b"},
        {"/d/.hidden", std::nullopt, ".hidden"},
        {"/d/parcel.shp", std::string(), "parcel"}, // an empty forced name counts as none
        {"/d/parcel.shp", std::string("서울특별시_11000"), "서울특별시_11000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(output_base_name(path_from_utf8(c.file), c.forced), c.base) << c.file;
}

TEST(RunRules, OutputNamesNeverRepeatWithinARun)
{
    struct Case
    {
        const char *file;
        std::optional<std::string> forced;
        std::optional<std::string> distinct; // none: the name is kept
    };
    // In run order.
    const Case cases[] = {
        {"LSMD_CONT_LDREG_11000.shp", "서울특별시_11000", std::nullopt},
        {"LSMD_CONT_UQ111_11000.shp", "서울특별시_11000", "서울특별시_11000_LSMD_CONT_UQ111_11000"},
        {"LSMD_CONT_UQ111_11000.SHP", "서울특별시_11000", "서울특별시_11000_2"},
        {"서울특별시_11000_2.shp", std::nullopt, "서울특별시_11000_2_2"},
        {"parcel.shp", std::nullopt, std::nullopt},
        {"PARCEL.shp", std::nullopt, "PARCEL_2"}, // one file on Windows and macOS
        {"parcel_2.shp", std::nullopt, "parcel_2_2"},
        {"other.shp", std::nullopt, std::nullopt},
    };
    OutputNames names;
    for (const Case &c : cases)
        EXPECT_EQ(names.claim(path_from_utf8(std::string("/d/") + c.file), c.forced), c.distinct)
            << c.file;
}

TEST(SplitRules, GroupValuesAndCodes)
{
    struct Case
    {
        std::string text;
        std::optional<std::size_t> prefix;
        std::string group;
    };
    const Case cases[] = {
        {"1100012345", 5, "11000"},
        {"1100012345", 2, "11"},
        {"1100012345", std::nullopt, "1100012345"},
        {"110", 5, "110"},
        {"  11000", 5, "  110"}, // leading spaces count as characters
        {"서울특별시청", 5, "서울특별시"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(group_value(c.text, c.prefix), c.group) << c.text;

    EXPECT_EQ(split_value_text(ValueRef {std::string_view(" 11000 ")}), " 11000 ");
    EXPECT_EQ(split_value_text(ValueRef {std::int64_t {-42}}), "-42");
    EXPECT_EQ(split_value_text(ValueRef {11000.0}), "11000.0");
    EXPECT_FALSE(split_value_text(ValueRef {}).empty()); // a missing value forms its own group
}

TEST(SplitRules, FileNames)
{
    const RegionTable regions = default_regions();
    EXPECT_EQ(split_file_name("11000", regions), "서울특별시_11000.shp");
    EXPECT_EQ(split_file_name("26000", regions), "부산광역시_26000.shp"); // 시도 code "26"
    EXPECT_EQ(split_file_name("99000", regions), "Region_99000.shp");
    EXPECT_EQ(split_file_name("99999", regions), "_99999.shp");
    // Codes the region file lacks are named by the built-in table, 시도 included.
    EXPECT_EQ(split_file_name("11140", regions), "서울특별시 중구_11140.shp");
    EXPECT_EQ(split_file_name("11", regions), "서울특별시_11.shp");
    EXPECT_EQ(split_file_name("42110", regions), "강원도 춘천시_42110.shp");
    EXPECT_EQ(split_file_name("a/b\\c:d*e?f\"g<h>i|j\x01", regions),
              "Region_a_b_c_d_e_f_g_h_i_j_.shp");
}

TEST(SplitRules, WorkingFolderInsideSplitFolder)
{
    const fs::path split = fs::temp_directory_path() / "vellaro_rules" / "split_result";
    EXPECT_TRUE(is_inside_split_dir(split, split));
    EXPECT_TRUE(is_inside_split_dir(split / "sub", split));
    EXPECT_TRUE(is_inside_split_dir(split / "sub" / "..", split));
    EXPECT_FALSE(is_inside_split_dir(split.parent_path(), split));
    EXPECT_FALSE(is_inside_split_dir(split.parent_path() / "split_result2", split));
}
