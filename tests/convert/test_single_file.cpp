// One shapefile up to its OSM file: the encoding choice, the failure line,
// and the coordinate-system steps.

#include "Fixtures.h"
#include "RegionTable.h"
#include "SingleFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

using namespace vellaro;
using namespace vellaro::fixtures;
using vellaro::test::RecordingHost;

namespace {

const RegionTable kNoRegions;

// The selections of a run with the name column JIBUN and the given system.
RunSettings settings(const std::optional<std::string> &crs = std::nullopt)
{
    RunSettings s;
    s.sel_name = "JIBUN";
    s.target_crs_code = crs;
    return s;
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

// A cp949 file whose first row is plain ASCII and whose second row is Korean.
FixtureLayer ascii_first_row_layer()
{
    FixtureLayer fx = cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 2);
    fx.rows[0].values[1] = std::string("12-1");
    return fx;
}

} // namespace

TEST(SingleFile, EncodingChoiceRule)
{
    ScratchDir dir("single_enc");
    write_fixture(dir / "cp949.shp", cadastral_layer(Encoding::Cp949, 5186, true, {"11000"}, 2));
    write_fixture(dir / "utf8.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2));
    write_fixture(dir / "ascii_first.shp", ascii_first_row_layer());
    struct Case
    {
        const char *file;
        const char *enc_opt;
        Encoding expected;
    };
    const Case cases[] = {
        {"cp949.shp", "Auto", Encoding::Cp949},
        {"utf8.shp", "Auto", Encoding::Utf8},
        {"ascii_first.shp", "Auto", Encoding::Utf8}, // only the first row decides
        {"missing.shp", "Auto", Encoding::Cp949},
        {"utf8.shp", "euc-kr", Encoding::EucKr}, // a chosen encoding is taken as it is
        {"cp949.shp", "utf-8", Encoding::Utf8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(choose_encoding(dir / c.file, c.enc_opt, GeosContext::thread_local_instance()),
                  c.expected)
            << c.file << c.enc_opt;
}

TEST(SingleFile, FailuresGiveTheInternalErrorLineAndFalse)
{
    ScratchDir dir("single_fail");
    write_fixture(dir / "ascii_first.shp", ascii_first_row_layer());
    FixtureLayer empty = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1);
    empty.rows.clear();
    write_fixture(dir / "empty.shp", empty);
    const AppPaths paths = vellaro::test::paths_with_runtime(dir.path());

    struct Case
    {
        const char *file;
        std::optional<std::string> crs;
        std::size_t lines;
        bool error_line;
    };
    const Case cases[] = {
        {"ascii_first.shp", std::nullopt, 2, true}, // utf-8 chosen, later rows fail to decode
        {"missing.shp", std::nullopt, 2, true},
        {"empty.shp", std::nullopt, 2, false}, // no rows: loading and simplification lines only
        {"empty.shp", std::string("EPSG:999999"), 3, true}, // unknown system
    };
    for (const Case &c : cases) {
        RecordingHost host;
        RunContext ctx(host, paths, kNoRegions);
        EXPECT_FALSE(process_single_file(ctx, settings(c.crs),
                                         {dir / c.file, dir.path(), paths.temp_mapping_file, {}}))
            << c.file;
        ASSERT_EQ(host.lines.size(), c.lines) << c.file;
        EXPECT_EQ(host.lines[0].msg,
                  "🔍 로딩: " + std::string(c.file).substr(0, std::string(c.file).size() - 4));
        EXPECT_EQ(host.lines.back().msg.rfind("❌ 내부 오류: ", 0) == 0, c.error_line) << c.file;
        if (c.error_line) {
            EXPECT_EQ(host.lines.back().tag, LogTag::Error);
        }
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

    auto node = [&](const char *file, const std::optional<std::string> &crs) {
        RecordingHost host;
        RunContext ctx(host, AppPaths::under(dir.path()), kNoRegions);
        const auto build = export_osm_for_shapefile(
            ctx, settings(crs), {dir / file, dir.path(), dir / "mapping.xml", std::string("out")});
        EXPECT_TRUE(build.has_value());
        return first_node(dir / "out.osm");
    };

    // Declared 5186, nothing chosen: transformed to lon/lat around Seoul City Hall.
    const auto [lat, lon] = node("p5186.shp", std::nullopt);
    EXPECT_NEAR(std::stod(lat), 37.566, 0.01);
    EXPECT_NEAR(std::stod(lon), 126.978, 0.01);
    // "EPSG:4326" chosen: the metres stay as they are.
    EXPECT_EQ(node("p5186.shp", std::string("EPSG:4326")),
              (std::pair<std::string, std::string> {"551900.0000000", "198000.0000000"}));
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
    ASSERT_TRUE(export_osm_for_shapefile(
        ctx, settings(), {dir / "z.shp", dir.path(), dir / "mapping.xml", std::nullopt}));
    EXPECT_EQ(host.messages().back(), "   📝 OSM 완료: 1개");
}
