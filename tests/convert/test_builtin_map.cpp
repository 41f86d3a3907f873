// The built-in engine's ties to the conversion: the tag-mapping file read
// back, coordinates as the OSM file states them, and the engine choice.

#include "BuiltinMap.h"
#include "MapParts.h"
#include "RegionTable.h"
#include "RunContext.h"
#include "TagMapping.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace vellaro;

namespace {

// The rules of the mapping file at `file`.
mapwriter::TagRules rules_in(const fs::path &file)
{
    // Binary mode hands the bytes to the parser unchanged. A file that cannot be opened reads as
    // empty text here, with no error from this function itself.
    std::ifstream in(file, std::ios::binary);
    return tag_rules_of({std::istreambuf_iterator<char>(in), {}});
}

// Order and duplicates count, since rules are compared position by position; only key, value and
// zoom_appear are looked at.
bool same(const std::vector<mapwriter::TagRule> &a, const std::vector<mapwriter::TagRule> &b)
{
    // The loop indexes b by a's size, so unequal lengths must be ruled out first.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].value != b[i].value
            || a[i].zoom_appear != b[i].zoom_appear)
            return false;
    return true;
}

} // namespace

// Writes a mapping with generate_mapping and parses it back, so writer and parser are checked
// against each other.
TEST(BuiltinMap, TagRulesOfTheRunsMappingFile)
{
    const fs::path dir = test::scratch_dir("native_rules");
    test::RecordingHost host;
    const auto file
        = generate_mapping(dir / "m.xml", "barrier", "fence", "natural", "peak", host.log_fn());
    // The result is dereferenced next, so an empty one has to end the test here.
    ASSERT_TRUE(file);
    const mapwriter::TagRules r = rules_in(*file);
    // The chosen line pair is expected twice, first and third: the parser must neither merge nor
    // reorder rules. No zooms are passed, so 13 and 16 are the defaults.
    EXPECT_TRUE(same(r.ways,
                     {{"barrier", "fence", 13},
                      {"highway", "residential", 13},
                      {"barrier", "fence", 13},
                      {"boundary", "administrative", 13}}));
    EXPECT_TRUE(same(r.pois, {{"natural", "peak", 16}, {"name", "*", 16}}));
}

TEST(BuiltinMap, OtherMappingFiles)
{
    const fs::path dir = test::scratch_dir("native_rules_other");
    struct Case
    {
        const char *name;
        std::string xml;
        std::vector<mapwriter::TagRule> ways; // expected, unless `fails`
        bool fails;
    };
    // In the first case "a" names no zoom and takes the file's 15, "b" is disabled and yields no
    // rule, and "c" is not renderable, so it gets 127 in place of its own 12.
    const Case cases[] = {
        {"defaults and switches",
         R"(<?xml version="1.0"?><tag-mapping default-zoom-appear="15"><ways>)"
         R"(<osm-tag key="a" value="1"/><osm-tag key="b" value="2" enabled="false"/>)"
         R"(<osm-tag key="c" value="3" zoom-appear="12" renderable="false"/></ways></tag-mapping>)",
         {{"a", "1", 15}, {"c", "3", 127}},
         false},
        {"comments and other elements",
         R"(<tag-mapping><!-- x --><ways><osm-tag key="k" value="v" zoom-appear="9"/></ways>)"
         R"(<relations/></tag-mapping>)",
         {{"k", "v", 9}},
         false},
        {"broken XML", R"(<tag-mapping><ways><osm-tag key="k")", {}, true},
    };
    for (const Case &c : cases) {
        const fs::path file = dir / (std::string(c.name) + ".xml");
        write_text_file(file, c.xml);
        if (c.fails) {
            // A try block rather than EXPECT_THROW, because the message is checked as well as the
            // type.
            try {
                rules_in(file);
                ADD_FAILURE() << c.name << ": no failure";
            } catch (const mapwriter::MapWriteError &e) {
                EXPECT_NE(std::string(e.what()).find("태그 매핑 파일을 읽을 수 없습니다"),
                          std::string::npos);
            }
            // Going on would parse the broken file again, outside the try block.
            continue;
        }
        EXPECT_TRUE(same(rules_in(file).ways, c.ways)) << c.name;
    }
}

// The engine reads coordinates as Osmosis reads the OSM file: the 7-decimal
// text taken back to a double.
TEST(BuiltinMap, CoordinatesAsTheOsmFileStatesThem)
{
    // The first two inputs lie just either side of a half in the seventh decimal, so one ends in 7
    // and the other in 8. The small negative rounds to zero; a negative zero would pass too, as it
    // compares equal to 0.0.
    const struct
    {
        double in;
        double out;
    } cases[] = {
        {37.12345674999, 37.1234567}, {37.12345675001, 37.1234568}, {127.0, 127.0},
        {-0.00000004, 0.0},           {33.0000011, 33.0000011},     {131.50000309, 131.5000031},
    };
    // Exact equality is meant: a tolerance could let an unrounded coordinate through.
    for (const auto &c : cases)
        EXPECT_EQ(osm_degrees(c.in), c.out) << c.in;
}

TEST(BuiltinMap, EngineChoice)
{
    EXPECT_EQ(resolve_engine(EngineChoice::Auto), MapEngine::Builtin); // Osmosis only when chosen
    EXPECT_EQ(resolve_engine(EngineChoice::Builtin), MapEngine::Builtin);
    EXPECT_EQ(resolve_engine(EngineChoice::Osmosis), MapEngine::Osmosis);
    const std::string mapping = tag_mapping_content("highway", "path", "place", "locality");
    // The builders are only constructed and asked about themselves; no map is built.
    EXPECT_EQ(make_map_builder(MapEngine::Builtin, mapping, "8G")->name(), "내장");
    EXPECT_EQ(make_map_builder(MapEngine::Osmosis, mapping, "8G")->name(), "Osmosis");
    EXPECT_FALSE(make_map_builder(MapEngine::Builtin, mapping, "8G")->reads_osm_file());
    EXPECT_TRUE(make_map_builder(MapEngine::Osmosis, mapping, "8G")->reads_osm_file());
    EXPECT_EQ(engine_from_label("내장"), EngineChoice::Builtin);
    EXPECT_EQ(engine_from_word("native"), EngineChoice::Builtin);
    EXPECT_EQ(engine_from_word("osmosis"), EngineChoice::Osmosis);
    // Words are matched by case, and an unknown one gives an empty optional, not a default engine.
    EXPECT_EQ(engine_from_word("Native"), std::nullopt);
}

// A stop asked for during the built-in map build ends it between tiles: the
// unfinished map is removed and the run is told by RunStopped.
TEST(BuiltinMap, StopDuringTheBuildRemovesTheMap)
{
    const fs::path dir = test::scratch_dir("native_stop");
    test::RecordingHost host;
    const auto mapping
        = generate_mapping(dir / "m.xml", "highway", "path", "place", "locality", host.log_fn());
    ASSERT_TRUE(mapping);
    // The same tag pairs as in the mapping above, so the features have rules to match.
    MapInputBuilder parts({"highway", "path"}, {"place", "locality"});
    // Longitude comes before latitude. The four points close a triangle by repeating the first,
    // and the label below falls inside it.
    const double ring[] = {127.0, 37.5, 127.001, 37.5, 127.001, 37.501, 127.0, 37.5};
    parts.ring(ring, 4);
    parts.label(127.0005, 37.5002, "1-1");
    const MapTarget in = MapTarget::in_folder(dir, "stopped");
    write_text_file(in.map, "a map of an earlier run");

    const RegionTable regions;
    const AppPaths paths = AppPaths::under(dir);
    RunContext ctx(host, paths, regions);
    // Requested before the build starts, so the outcome does not depend on timing or a second
    // thread.
    ctx.stop->request();
    EXPECT_THROW(build_map_builtin(in, parts.input(), rules_in(*mapping), ctx), RunStopped);
    // The earlier run's map is untouched; nothing of this build is left.
    std::ifstream earlier(in.map);
    // The content is compared because mere existence would not show whether the file had been
    // overwritten.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "a map of an earlier run");
    EXPECT_FALSE(fs::exists(in.map_work));
}
