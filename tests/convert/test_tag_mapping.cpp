// The Mapsforge tag-mapping file written at the start of every run.

#include "TagMapping.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vellaro;

namespace {

std::string read_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The expected 13 lines for the given pairs, each ended by `end`.
std::string expected(const std::string &lk, const std::string &lv, const std::string &pk,
                     const std::string &pv, std::string_view end = kLineEnd)
{
    const std::vector<std::string> lines = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<tag-mapping default-zoom-appear="13">)",
        R"(    <ways>)",
        R"(        <osm-tag key=")" + lk + R"(" value=")" + lv + R"(" zoom-appear="13"/>)",
        R"(        <osm-tag key="highway" value="residential" zoom-appear="13"/>)",
        R"(        <osm-tag key="barrier" value="fence" zoom-appear="13"/>)",
        R"(        <osm-tag key="boundary" value="administrative" zoom-appear="13"/>)",
        R"(    </ways>)",
        R"(    <pois>)",
        R"(        <osm-tag key=")" + pk + R"(" value=")" + pv + R"(" zoom-appear="16"/>)",
        R"(        <osm-tag key="name" value="*" zoom-appear="16"/>)",
        R"(    </pois>)",
        R"(</tag-mapping>)",
    };
    std::string s;
    for (const std::string &l : lines)
        s += l + std::string(end);
    return s;
}

struct MappingRun
{
    std::optional<fs::path> result;
    std::vector<test::LogLine> log;
};

MappingRun generate(const fs::path &file, const TagPair &line, const TagPair &point)
{
    MappingRun r;
    const LogFn log = [&r](const std::string &msg, LogTag tag) { r.log.push_back({msg, tag}); };
    r.result = generate_mapping(file, line.key, line.value, point.key, point.value, log);
    return r;
}

const test::LogLine kSuccess {"⚙️ 매핑 생성 완료 (Line: 13+, Point: 16+)", LogTag::Info};

TEST(TagMapping, WritesTheThirteenLines)
{
    const fs::path dir = test::scratch_dir("tag_mapping_content");
    const fs::path file = dir / "tag-mapping-run.xml";
    const std::vector<std::pair<TagPair, TagPair>> cases = {
        {{"highway", "path"}, {"place", "locality"}},
        // The line pair repeats a fixed way tag: both lines are written.
        {{"boundary", "administrative"}, {"amenity", "parking"}},
        {{"highway", "residential"}, {"place", "locality"}},
    };
    for (const auto &[line, point] : cases) {
        const MappingRun r = generate(file, line, point);
        ASSERT_EQ(r.result, file);
        EXPECT_EQ(r.log, std::vector<test::LogLine> {kSuccess});
        const std::string bytes = read_bytes(file);
        // Starts with the declaration itself: no byte-order mark.
        EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
        EXPECT_EQ(bytes, expected(line.key, line.value, point.key, point.value));
        EXPECT_EQ(tag_mapping_content(line.key, line.value, point.key, point.value),
                  expected(line.key, line.value, point.key, point.value, "\n"));
    }
    const std::string bytes = read_bytes(file);
    const std::string repeated
        = R"(        <osm-tag key="highway" value="residential" zoom-appear="13"/>)";
    EXPECT_NE(bytes.find(repeated), bytes.rfind(repeated));
}

TEST(TagMapping, SecondRunReplacesTheFile)
{
    const fs::path file = test::scratch_dir("tag_mapping_rerun") / "tag-mapping-run.xml";
    // A longer first content makes any leftover tail visible.
    generate(file, {"boundary", "administrative"}, {"amenity", "parking"});
    generate(file, {"highway", "path"}, {"place", "locality"});
    EXPECT_EQ(read_bytes(file), expected("highway", "path", "place", "locality"));
}

TEST(TagMapping, UnwritableFolderLogsTheFailure)
{
    const fs::path file = test::scratch_dir("tag_mapping_fail") / "missing" / "tag-mapping-run.xml";
    const MappingRun r = generate(file, {"highway", "path"}, {"place", "locality"});
    EXPECT_FALSE(r.result);
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].tag, LogTag::Error);
    EXPECT_TRUE(r.log[0].msg.starts_with("❌ 설정 생성 실패: ")) << r.log[0].msg;
    // The error text is the file operation's own description.
    EXPECT_GT(r.log[0].msg.size(), std::string("❌ 설정 생성 실패: ").size());
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
