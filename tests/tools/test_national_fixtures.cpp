// The national data of the fixtures tool: the same seed gives the same bytes,
// and every file holds its own 시/도's current 시군구 as the region table knows them.

#include "FeatureTable.h"
#include "Fixtures.h"
#include "NationalFixtures.h"
#include "RegionTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

using namespace vellaro;
using namespace vellaro::fixtures;

namespace {

std::string read_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const FeatureTable &t, std::size_t row, const char *column)
{
    return value_text(t.rows.at(row, *t.column_index(column)));
}

// "123-4대", "산12임": an optional 산, 본번, an optional 부번, one 지목 letter.
bool is_jibun(std::string s)
{
    const std::string san = "산";
    if (s.rfind(san, 0) == 0)
        s.erase(0, san.size());
    const std::size_t digits = s.find_first_not_of("0123456789-");
    return digits > 0 && digits != std::string::npos && s[0] != '-' && s.back() != '-'
        && s.size() - digits == 3 && static_cast<unsigned char>(s[digits]) >= 0xEA;
}

TEST(NationalFixtures, TheSameOptionsGiveTheSameBytes)
{
    ScratchDir a("national_a"), b("national_b");
    const NationalOptions opt {0.0002, 7, {"36", "50"}};
    const auto first = write_national_fixtures(a.path(), opt);
    write_national_fixtures(b.path(), opt);
    ASSERT_EQ(first.size(), 2U);
    std::size_t files = 0;
    for (const auto &e : fs::directory_iterator(a.path())) {
        ++files;
        EXPECT_EQ(read_bytes(e.path()), read_bytes(b.path() / e.path().filename()))
            << e.path().filename();
    }
    EXPECT_EQ(files, 8U); // .shp, .shx, .dbf and .prj of each; no .cpg
}

TEST(NationalFixtures, EachFileHoldsTheCurrentSigunguOfItsProvince)
{
    ScratchDir dir("national");
    // 경기도: cities with 구 of their own (수원시) hold no parcels themselves.
    const auto files = write_national_fixtures(dir.path(), {0.0005, 1, {"11", "41"}});
    ASSERT_EQ(files.size(), 2U);
    const GeosContext ctx;
    ReadOptions automatic;
    automatic.encoding = std::nullopt;
    for (const NationalFile &f : files) {
        ReadReport report;
        const FeatureTable t = read_shapefile(f.shp, automatic, ctx, &report);
        EXPECT_EQ(report.encoding, Encoding::Cp949);
        EXPECT_EQ(report.rings_closed, 0U);
        EXPECT_EQ(t.crs.has_value(), true);
        ASSERT_EQ(t.row_count(), f.parcels);
        std::set<std::string> codes;
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            const std::string code = text_of(t, r, "COL_ADM_SE");
            const std::string pnu = text_of(t, r, "PNU");
            ASSERT_EQ(pnu.size(), 19U) << pnu;
            EXPECT_EQ(pnu.substr(0, 5), code);
            EXPECT_EQ(pnu[10] == '2', text_of(t, r, "JIBUN").rfind("산", 0) == 0) << pnu;
            EXPECT_TRUE(is_jibun(text_of(t, r, "JIBUN"))) << text_of(t, r, "JIBUN");
            codes.insert(code);
        }
        EXPECT_EQ(codes.size(), f.sigungu);
        for (const std::string &code : codes) {
            EXPECT_EQ(code.substr(0, 2), f.province);
            EXPECT_TRUE(builtin_region_name(code).has_value()) << code;
        }
        if (f.province == "41") {
            EXPECT_EQ(codes.count("41110"), 0U); // 수원시
            EXPECT_EQ(codes.count("41111"), 1U); // 수원시 장안구
        }
    }
    EXPECT_EQ(files[0].sigungu, 25U); // 서울's 25 구
}

} // namespace
