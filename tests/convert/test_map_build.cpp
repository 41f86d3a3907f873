// The map build: the scripts it writes, real Osmosis builds, and the verdict
// on what the launcher leaves behind.

#include "MapEncoding.h"
#include "MapFormat.h"
#include "NumberFormat.h"
#include "OsmosisMap.h"
#include "RegionTable.h"
#include "TagMapping.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace vellaro {
namespace {

using test::LogLine;

// A set makes the comparison independent of the order in which the folder is listed. Subfolders
// are named too, but not entered.
std::set<std::string> names_in(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(path_to_utf8(e.path().filename()));
    return names;
}

// The newline at the end of a text adds no empty line, so this cannot tell whether the last line
// was terminated. A carriage return stays part of its line.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Three square parcels around 37.5 N 127.0 E, each with a labelled centre node,
// written the way the program's OSM export writes them; gives the parts the
// file holds, as the map's verdict takes them.
mapwriter::MapInput write_parcels_osm(const fs::path &osm)
{
    mapwriter::MapInput parts;
    parts.tags = {{"highway", "path"}, {"place", "locality"}};
    const std::string common
        = R"( version="1" timestamp="2025-01-01T00:00:00Z" uid="1" user="k207" changeset="1")";
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<osm version=\"0.6\" generator=\"K207_UI\">\n"
                    "  <bounds minlat=\"37.5\" minlon=\"127.0\" maxlat=\"37.501\" "
                    "maxlon=\"127.003\"/>\n";
    const char *names[] = {"1-1대", "2-3전", "산12-1임"};
    // Nodes and ways count from separate starts. Each parcel uses five node ids, four corners and
    // the centre: the first takes 1000000000 to 1000000004, the next starts at 1000000005.
    long long nid = 1000000000, wid = 2000000000;
    for (int i = 0; i < 3; ++i) {
        // Parcels are 0.0009° wide and start 0.001° apart, which leaves a gap between neighbours.
        // The third runs from 127.002 to 127.0029, inside the bounds written above.
        const double x0 = 127.0 + i * 0.001, y0 = 37.5, d = 0.0009;
        const double xs[] = {x0, x0 + d, x0 + d, x0}, ys[] = {y0, y0, y0 + d, y0 + d};
        std::vector<long long> ring;
        for (int k = 0; k < 4; ++k) {
            s += "  <node id=\"" + std::to_string(nid) + "\" lat=\"" + format_coord(ys[k])
                + "\" lon=\"" + format_coord(xs[k]) + "\"" + common + "/>\n";
            ring.push_back(nid++);
        }
        // Repeating the first node closes the way, so the ring has five references for four
        // corners.
        ring.push_back(ring.front());
        const double lat[] = {ys[0], ys[1], ys[2], ys[3], ys[0]};
        const double lon[] = {xs[0], xs[1], xs[2], xs[3], xs[0]};
        parts.add_way(lat, lon, 5, 0);
        parts.way_id.push_back(wid);
        // Must come before the id is advanced below, so that the label in the parts and the node
        // in the file share one id. The way id above follows the same order.
        parts.pois.push_back({y0 + d / 2, x0 + d / 2, 1, names[i], nid});
        s += "  <way id=\"" + std::to_string(wid++) + "\"" + common + ">\n";
        for (long long r : ring)
            s += "    <nd ref=\"" + std::to_string(r) + "\"/>\n";
        s += "    <tag k=\"highway\" v=\"path\"/>\n  </way>\n";
        // The centre node comes after the way, so nodes and ways alternate in the file. The --sort
        // step in the build scripts puts them in order for the map writer.
        s += "  <node id=\"" + std::to_string(nid++) + "\" lat=\"" + format_coord(y0 + d / 2)
            + "\" lon=\"" + format_coord(x0 + d / 2) + "\"" + common + ">\n";
        s += "    <tag k=\"place\" v=\"locality\"/>\n";
        s += std::string("    <tag k=\"name\" v=\"") + names[i] + "\"/>\n  </node>\n";
    }
    s += "</osm>\n";
    write_text_file(osm, s);
    return parts;
}

fs::path write_mapping(const fs::path &file)
{
    // Takes the generator's messages, so that a test's own log holds only the lines of the build.
    test::RecordingHost ignored;
    return generate_mapping(file, "highway", "path", "place", "locality", ignored.log_fn()).value();
}

// A map's header description as the scripts hand it to Osmosis: a comment
// with characters the command interpreter would take for its own.
const MapDescription kDescription {mapwriter::MicroBox {37500000, 127000000, 37600000, 127100000},
                                   {37550000, 127050000},
                                   14,
                                   "원본 a&b 50% ^1.shp · 필지 2개"};

// build_map_with_osmosis with a run context of its own over `paths`, logging into `log`.
bool build(const MapBuildInputs &in, const AppPaths &paths, test::RecordingHost &log)
{
    // Static, so the table outlives each run context that is made over it.
    static const RegionTable no_regions;
    RunContext ctx(log, paths, no_regions);
    return build_map_with_osmosis(in, ctx);
}

// The same, judged against the parts the OSM file holds (as a run judges
// its maps), with the rules of `mapping`.
bool build_judged(const MapBuildInputs &in, const mapwriter::MapInput &parts,
                  test::RecordingHost &log)
{
    static const RegionTable no_regions;
    const AppPaths paths = AppPaths::under(VELLARO_RUNTIME_BASE);
    RunContext ctx(log, paths, no_regions);
    // The four values must be the ones write_mapping uses; otherwise the map would be judged by
    // other rules than it was built with.
    const mapwriter::TagRules rules
        = tag_rules_of(tag_mapping_content("highway", "path", "place", "locality"));
    return build_map_with_osmosis(in, ctx, &parts, &rules);
}

const std::string kNoReasonLine
    = "   (출력에 오류 내용이 없습니다. 전체 출력은 표준 출력에 있습니다.)";

// Takes the size from the file itself, as the size of a map from a real build is not known
// beforehand. The map must therefore exist when this is called.
std::string success_line(const fs::path &map)
{
    return "   ✅ 성공! " + format_kb(fs::file_size(map)) + " KB";
}

bool holds(const std::vector<std::string> &lines, const std::string &needle)
{
    for (const std::string &l : lines)
        if (l.find(needle) != std::string::npos)
            return true;
    return false;
}

// --- real Osmosis ------------------------------------------------------------

AppPaths real_runtime()
{
    return AppPaths::under(VELLARO_RUNTIME_BASE);
}

TEST(MapBuildReal, BuildsMapAndAFailedRebuildLeavesNoStaleMap)
{
    const fs::path dir = test::scratch_dir("map_build_real");
    const MapBuildInputs in
        = MapBuildInputs::in_folder(dir, "parcels", write_mapping(dir / "mapping.xml"));
    const mapwriter::MapInput parts = write_parcels_osm(in.merged_osm_path);

    test::RecordingHost log;
    // Everything below needs this map, so a failure ends the test here and shows the log.
    ASSERT_TRUE(build_judged(in, parts, log)) << ::testing::PrintToString(log.lines);
    ASSERT_TRUE(fs::exists(in.final_map_path));
    EXPECT_EQ(log.lines, (std::vector<LogLine> {{success_line(in.final_map_path), LogTag::Info}}));
    EXPECT_TRUE(is_complete_map_file(in.final_map_path));
    // A build that succeeds removes its script but keeps the OSM file it read.
    EXPECT_FALSE(fs::exists(script_path(in)));
    EXPECT_TRUE(fs::exists(in.merged_osm_path));
    // The box reaches about 0.01° beyond the parcels on each side, so that all three fall inside
    // it.
    const auto content = test::read_map(in.final_map_path, 37.49, 126.99, 37.51, 127.01);
    EXPECT_TRUE(holds(content, "name=산12-1임")) << ::testing::PrintToString(content);

    // The same build again from a broken OSM file: the map of the first build
    // must not pass for this one's.
    write_text_file(in.merged_osm_path, "<?xml version=\"1.0\"?>\n<osm version=\"0.6\">\n<node\n");
    // A second log, so that the lines of the first build do not mix with those of the failure.
    test::RecordingHost log2;
    ::testing::internal::CaptureStdout();
    // Run without parts to judge against: the build has to fail on the missing map alone.
    EXPECT_FALSE(build(in, real_runtime(), log2));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The failure line, then why: Osmosis's SEVERE lines and exception
    // messages, without the stack.
    ASSERT_GE(log2.lines.size(), 3u);
    EXPECT_EQ(log2.lines[0], (LogLine {"❌ [실패] .map 미생성", LogTag::Error}));
    EXPECT_TRUE(std::find(log2.lines.begin(), log2.lines.end(),
                          LogLine {"   SEVERE: Execution aborted.", LogTag::Error})
                != log2.lines.end())
        << ::testing::PrintToString(log2.lines);
    // Frames of a Java stack start with a tab and "at "; none may reach the log, and what does is
    // marked as an error.
    for (const LogLine &l : log2.lines) {
        EXPECT_EQ(l.tag, LogTag::Error);
        EXPECT_EQ(l.msg.find("\tat "), std::string::npos) << l.msg;
    }
    // The map of the first build was at this very path, so its absence shows that it was removed.
    EXPECT_FALSE(fs::exists(in.final_map_path));
    // After a failure the script stays, unlike after a success.
    EXPECT_TRUE(fs::exists(script_path(in)));
    // The full output, with the script's own start and failure messages, goes to standard output
    // and not only to the log.
    EXPECT_NE(printed.find("[Start Osmosis]"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[ERROR] Osmosis Failed!"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("[Success]"), std::string::npos) << printed;
}

// Names that the shell, the command interpreter or Osmosis could take for
// something else must reach Osmosis unchanged and make nothing on the side.
TEST(MapBuildReal, OddFolderAndFileNamesBuildUnchanged)
{
    const fs::path root = test::scratch_dir("map_build_odd_names");
    // Each way of starting a command, $( ), backquotes and the semicolon, would create a file of
    // its own, so a failing check tells which one was taken literally and which was run. The
    // quotes, blanks, %PATH% and ^c test the quoting itself.
    const std::string odd
        = "지적도 a&b %PATH% ^c (1) 'q' \"dq\" $(touch stray1) `touch stray2`; touch stray3";
    const fs::path dir = root / path_from_utf8(odd);
    fs::create_directories(dir);
    const std::string base = "필지 '1' & $(touch stray4)";
    const fs::path mapping = write_mapping(dir / path_from_utf8("매핑 %x% ^.xml"));
    const MapBuildInputs in = MapBuildInputs::in_folder(dir, base, mapping);
    const mapwriter::MapInput parts = write_parcels_osm(in.merged_osm_path);

    test::RecordingHost log;
    ASSERT_TRUE(build_judged(in, parts, log)) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(log.lines, (std::vector<LogLine> {{success_line(in.final_map_path), LogTag::Info}}));
    // The exact listings show that the odd name was not split into several folders, that nothing
    // else was created beside the map, and that the script is gone after the success.
    EXPECT_EQ(names_in(root), (std::set<std::string> {odd}));
    EXPECT_EQ(names_in(dir),
              (std::set<std::string> {base + ".osm", base + ".map", "매핑 %x% ^.xml"}));
    const auto content = test::read_map(in.final_map_path, 37.49, 126.99, 37.51, 127.01);
    EXPECT_TRUE(holds(content, "name=1-1대")) << ::testing::PrintToString(content);
    // The header's comment names the source, odd characters and all, and its
    // box is the data's.
    const std::vector<std::string> header = test::map_header(in.final_map_path);
    EXPECT_TRUE(holds(header, "comment 원본 " + base + " · 필지 3개 · 지번 3개 · "))
        << ::testing::PrintToString(header);
    // The parcels span 37.5 to 37.5009 and 127.0 to 127.0029. The box is that span with 0.0005°
    // added on each side: 37.5 - 0.0005 = 37.4995 and 127.0029 + 0.0005 = 127.0034.
    EXPECT_TRUE(holds(header, "box 37.499500,126.999500,37.501400,127.003400"))
        << ::testing::PrintToString(header);
    // These names are relative, so this looks in the folder the test runs in; the listings above
    // cover the output folder.
    for (const char *stray : {"stray1", "stray2", "stray3", "stray4"})
        EXPECT_FALSE(fs::exists(stray)) << stray;
}

// --- stand-in launcher ---------------------------------------------------------
//
// Where the launcher's behaviour is the point, a stand-in takes Osmosis's place
// (stand_in_osmosis.sh): it records what it was given, copies a prepared file
// to the map path and ends with a prepared exit code.

// A map file of `size` bytes whose header records `recorded` as the file size.
std::string map_bytes(std::uint64_t size, std::uint64_t recorded)
{
    std::string s(mapwriter::format::kMagic);
    // Writes the number with its highest byte first, as the map format wants it: 100 in four bytes
    // becomes 00 00 00 64.
    const auto put = [&](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            s += char((v >> (8 * i)) & 0xff);
    };
    put(100, 4); // header size
    put(mapwriter::format::kWrittenVersion, 4);
    put(recorded, 8);
    // Fills up with zeros, or cuts the header short when size is smaller than what was written.
    // CompleteMapFileCheck uses the latter for a file that ends within its size field.
    s.resize(size, '\0');
    return s;
}

// A map the Mapsforge reader opens, of exactly `size` bytes (unused bytes
// between its header and its one sub-file fill it up): a small box, one
// tile, no tags. With `broken_tile`, the tile says it holds an outline it
// does not.
std::string readable_map_bytes(std::size_t size, bool broken_tile = false)
{
    std::vector<std::uint8_t> tile;
    if (broken_tile) {
        // The block starts with a POI count and a way count for each of the ten zoom levels 12 to
        // 21, 20 bytes, and then one byte for the offset to the first way. Byte 1 is therefore the
        // way count of level 12.
        tile.assign(21, 0);
        tile[1] = 1; // one outline at zoom 12; the block ends before it
    }
    mapwriter::ByteWriter b;
    namespace format = mapwriter::format;
    b.raw(reinterpret_cast<const std::uint8_t *>(format::kMagic.data()), format::kMagic.size());
    // Holds the place of the header size, which is known only once the header is complete; the
    // patch below fills it in.
    b.u32(0);
    b.u32(format::kWrittenVersion);
    b.u64(size);
    // Creation time in milliseconds since 1970. It must be a plausible value: the header from
    // map_bytes has zeros here and is refused for its date in the verdict cases.
    b.u64(1700000000000ULL);
    // The box in millionths of a degree, lower left corner first: 37.5, 127.0 to 37.501, 127.001.
    b.i32(37500000);
    b.i32(127000000);
    b.i32(37501000);
    b.i32(127001000);
    b.u16(format::kTilePixels);
    b.string(format::kProjection);
    // No flags, so none of the optional header fields follow. The two zeros after it are the
    // counts of POI tags and way tags.
    b.u8(0);
    b.u16(0);
    b.u16(0);
    // One zoom interval, with base level 14 serving levels 12 to 21; its sub-file's start and
    // length follow below.
    b.u8(1);
    b.u8(14);
    b.u8(12);
    b.u8(21);
    // The sub-file sits at the very end of the file, and whatever lies between it and the header
    // is filler. size must leave room for the header, otherwise the resize below would cut it off.
    const std::size_t start = size - format::kIndexEntrySize - tile.size();
    b.u64(start);
    b.u64(format::kIndexEntrySize + tile.size());
    // The header size counts from the version field on, without the magic and the size field
    // itself. It has to be patched after the last header field is written.
    b.patch(format::kHeaderSizeOffset, b.size() - format::kVersionOffset, 4);
    std::string bytes(b.bytes().begin(), b.bytes().end());
    bytes.resize(start, '\0');
    mapwriter::ByteWriter sub;
    // The index entry points to just behind itself, where the tile's block begins. Without
    // broken_tile nothing follows, so the tile is empty.
    sub.five(format::kIndexEntrySize);
    sub.raw(tile);
    bytes.append(sub.bytes().begin(), sub.bytes().end());
    return bytes;
}

struct StandIn
{
    fs::path root;
    AppPaths paths;
    fs::path dir; // output folder

    explicit StandIn(const std::string &name)
    {
        root = test::scratch_dir(name);
        // The program folder's own paths carry blanks and quotes as well.
        const fs::path base = root / path_from_utf8("프로그램 it's \"here\" & $(x)");
        paths = AppPaths::under(base);
        fs::create_directories(paths.osmosis_dir / "bin");
        const fs::path launcher = paths.osmosis_dir / "bin" / "osmosis";
        fs::copy_file(fs::path(VELLARO_SOURCE_DIR) / "tests/convert/stand_in_osmosis.sh", launcher);
        dir = root / path_from_utf8("out 'a' %b% ^c");
        fs::create_directories(dir);
        // A default, so that tests which do not care about the exit code still have one prepared.
        set_exit_code(0);
    }
    void set_exit_code(int code) const
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a build starts. The same holds for the payload.
        std::ofstream(paths.osmosis_dir / "exit_code") << code << "\n";
    }
    void set_payload(const std::string &bytes) const
    {
        std::ofstream(paths.osmosis_dir / "payload.map", std::ios::binary) << bytes;
    }
    std::vector<std::string> received() const
    {
        std::ifstream f(paths.osmosis_dir / "received.txt", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return lines_of(ss.str());
    }
    MapBuildInputs inputs(const std::string &base) const
    {
        return MapBuildInputs::in_folder(dir, base, dir / "mapping.xml");
    }
};

TEST(MapBuildStandIn, HandsEnvironmentAndArgumentsOverUnchanged)
{
    const StandIn s("map_build_handover");
    MapBuildInputs in = s.inputs("a 'b' \"c\" $d `e` \\f");
    in.description = kDescription;
    test::RecordingHost log;
    ::testing::internal::CaptureStdout();
    // No payload was prepared, so there is no map and the build reports failure. Only what the
    // launcher received matters here.
    EXPECT_FALSE(build(in, s.paths, log));
    ::testing::internal::GetCapturedStdout();
    const std::string osm = path_to_utf8(in.merged_osm_path);
    const std::string map = path_to_utf8(in.final_map_path);
    // The environment comes first, then the arguments in the order of the command line. The build
    // runs in the output folder, the heap is the default 8G because none was chosen, and
    // millionths of a degree become short decimals: 37500000 gives 37.5 and 127000000 gives 127.
    EXPECT_EQ(s.received(),
              (std::vector<std::string> {
                  "JAVACMD=" + path_to_utf8(s.paths.local_java_path),
                  "JAVACMD_OPTIONS=-Xmx8G -Xss512m",
                  "PWD=" + path_to_utf8(s.dir),
                  "ARG=--read-xml",
                  "ARG=file=" + osm,
                  "ARG=compressionMethod=none",
                  "ARG=--sort",
                  "ARG=--mapfile-writer",
                  "ARG=file=" + map,
                  "ARG=type=hd",
                  "ARG=bbox=37.5,127,37.6,127.1",
                  "ARG=map-start-position=37.55,127.05",
                  "ARG=map-start-zoom=14",
                  "ARG=comment=" + kDescription.comment,
                  "ARG=tag-conf-file=" + path_to_utf8(in.run_mapping),
              }));
}

TEST(MapBuildStandIn, VerdictOnTheMapFile)
{
    struct Case
    {
        const char *what;
        std::optional<std::string> payload; // none: the launcher makes no map
        int exit_code;
        bool result;
        std::vector<std::string> lines;
        bool map_stays, script_stays, output_printed;
    };
    // Both texts belong to maps that are complete by their header but fail when read back. Such a
    // file is renamed, so nothing is left under the map's own name.
    const std::string unreadable = "❌ [실패] 지도를 다시 읽어 보니 온전하지 않습니다 ";
    const std::string set_aside
        = "   🗂️ 이 파일은 지도로 쓰지 않도록 'x.map.불완전'(으)로 "
          "이름을 바꿨습니다.";
    // The verdict rests on the file, not on the exit code. 1024 bytes are still too few, while
    // 1025 are enough and show as 1.0 KB. A file without the magic or with a wrong recorded size
    // counts as no map. The broken tile's number follows from the box: (127 + 180) / 360 × 16384 =
    // 13971.9, so column 13971 at zoom 14.
    const Case cases[] = {
        {"exactly 1024 bytes",
         readable_map_bytes(1024),
         0,
         false,
         {"❌ [실패] 1KB 파일."},
         true,
         true,
         false},
        {"1025 bytes",
         readable_map_bytes(1025),
         0,
         true,
         {"   ✅ 성공! 1.0 KB"},
         true,
         false,
         false},
        {"1.5 KB", readable_map_bytes(1536), 0, true, {"   ✅ 성공! 1.5 KB"}, true, false, false},
        {"1 MB",
         readable_map_bytes(1048576),
         0,
         true,
         {"   ✅ 성공! 1024.0 KB"},
         true,
         false,
         false},
        {"success despite a failing exit code",
         readable_map_bytes(2048),
         1,
         true,
         {"   ✅ 성공! 2.0 KB"},
         true,
         false,
         false},
        {"no map", std::nullopt, 1, false, {"❌ [실패] .map 미생성"}, false, true, true},
        {"no map though the launcher says success",
         std::nullopt,
         0,
         false,
         {"❌ [실패] .map 미생성"},
         false,
         true,
         true},
        {"unfinished map (size not yet recorded)",
         map_bytes(4096, 0),
         1,
         false,
         {"❌ [실패] .map 미생성"},
         false,
         true,
         true},
        {"not a map at all",
         std::string(4096, 'x'),
         0,
         false,
         {"❌ [실패] .map 미생성"},
         false,
         true,
         true},
        {"finished, but the header does not read",
         map_bytes(4096, 4096),
         0,
         false,
         {unreadable + "(4.0 KB):",
          "   - 지도 머리말을 읽을 수 없습니다: 만든 날짜가 잘못되었습니다", set_aside},
         false,
         true,
         false},
        {"a tile that does not read",
         readable_map_bytes(3072, true),
         0,
         false,
         {unreadable + "(3.0 KB):",
          "   - 타일 1개를 읽을 수 없습니다: 타일 자료가 도중에 끊겼습니다 (확대 수준 14의 타일 "
          "13971/6348)",
          set_aside},
         false,
         true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set up anew for each case, as a payload left from the case before would give the cases
        // without a map one after all.
        const StandIn s("map_build_verdict");
        if (c.payload)
            s.set_payload(*c.payload);
        s.set_exit_code(c.exit_code);
        const MapBuildInputs in = s.inputs("x");
        test::RecordingHost log;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(build(in, s.paths, log), c.result);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        const LogTag tag = c.result ? LogTag::Info : LogTag::Error;
        std::vector<LogLine> expected;
        for (const std::string &line : c.lines)
            expected.push_back({line, tag});
        // Only a build that made no map prints the launcher's output and adds this line. A map
        // that is too small or unreadable has its reason in the log already.
        if (c.output_printed) // the stand-in's output names no error
            expected.push_back({kNoReasonLine, LogTag::Error});
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(fs::exists(in.final_map_path), c.map_stays);
        EXPECT_EQ(fs::exists(script_path(in)), c.script_stays);
        if (c.output_printed) {
            // The closing message follows the exit code even where the verdict is the same, as in
            // the two cases without a map.
            EXPECT_EQ(printed,
                      "[Start Osmosis]\nstand-in ran\n"
                          + std::string(c.exit_code ? "[ERROR] Osmosis Failed!\n" : "[Success]\n")
                          + "\n");
        } else {
            EXPECT_EQ(printed, "");
        }
    }
}

TEST(MapBuildStandIn, CompleteMapFileCheck)
{
    // This check looks at the start of the file and its length only, so the zero-filled files from
    // map_bytes are good enough here.
    const fs::path dir = test::scratch_dir("map_build_complete");
    // The magic, the header size, the version and the file size.
    const std::size_t head = mapwriter::format::kFileSizeOffset + 8;
    std::string other_magic = map_bytes(40, 40);
    // Changes the last character of the magic only; the length and the recorded size still agree,
    // so nothing else can be the reason for the refusal.
    other_magic[mapwriter::format::kMagic.size() - 1] = 'X';
    const struct
    {
        std::string bytes;
        bool complete;
    } cases[] = {
        {map_bytes(2000, 2000), true},
        {map_bytes(2000, 1999), false},
        {map_bytes(2000, 0), false},
        {map_bytes(head, head), true},
        {map_bytes(head - 6, head - 6), false},
        {other_magic, false},
    };
    for (const auto &c : cases) {
        // Each case overwrites the same file, and the temporary stream closes it before the check
        // reads it.
        std::ofstream(dir / "m.map", std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(is_complete_map_file(dir / "m.map"), c.complete) << c.bytes.size();
    }
    // A missing file is an ordinary "no" and not an error.
    EXPECT_FALSE(is_complete_map_file(dir / "missing.map"));
}

bool process_gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // No entry under /proc means that the process has ended and was collected by its parent.
    if (!std::getline(stat, line))
        return true;
    // The name in parentheses may itself hold blanks or parentheses, so the last one counts. The
    // state is two characters further on: in "42 (sh) Z 1" the parenthesis is at 6 and the Z at 8.
    // Z is a process that has ended but is not yet collected, which counts as gone.
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST(MapBuildStandIn, ClosingTheProgramEndsTheBuildAndWhatItStarted)
{
    const StandIn s("map_build_terminate");
    std::ofstream(s.paths.osmosis_dir / "hang") << "\n";
    const MapBuildInputs in = s.inputs("x");
    test::RecordingHost log;
    // Starts as true, so that the check below passes only if the build really returned false.
    bool result = true;
    std::atomic<bool> done = false;
    ::testing::internal::CaptureStdout();
    std::thread worker([&] {
        result = build(in, s.paths, log);
        done = true;
    });
    const fs::path pid_file = s.paths.osmosis_dir / "pid";
    // The limits below only turn a hang into a failure.
    const auto waited = [&](const auto &ready) {
        // 6000 rounds of 20 ms make 120 s. The condition is asked once more at the end, so the
        // result reflects the last state.
        for (int i = 0; i < 6000 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ready();
    };
    // Waits for a pid file with content, since the file may exist before anything is written to
    // it. A build that ends early stops the wait too, and the error code keeps a file that is not
    // there yet from throwing.
    const bool started = waited([&] {
        std::error_code ec;
        const auto size = fs::file_size(pid_file, ec);
        return done || (!ec && size > 0);
    });
    pid_t launcher = 0;
    std::ifstream(pid_file) >> launcher;
    if (started)
        terminate_running_builds();
    // An EXPECT, because leaving the test while the thread is still joinable would end the whole
    // program.
    EXPECT_TRUE(started && waited([&] { return done.load(); }))
        << "the build still ran 120 s after it started or after the end was asked for";
    while (!done) { // so that the test ends
        terminate_running_builds();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // result and the log belong to the worker until this point and are read only after it.
    worker.join();
    // Comes after the join for the same reason. With a pid of 0 there would be no entry under
    // /proc, and the last check would pass without having tested anything.
    ASSERT_GT(launcher, 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(result);
    EXPECT_EQ(log.lines,
              (std::vector<LogLine> {{"❌ [실패] .map 미생성", LogTag::Error},
                                     {kNoReasonLine, LogTag::Error}}));
    // The launcher is the script's child, not the process started directly.
    for (int i = 0; i < 250 && !process_gone(launcher); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above allows it 5 s, 250 rounds of 20 ms, as the build can return before the
    // launcher has disappeared.
    EXPECT_TRUE(process_gone(launcher));
}

TEST(MapBuildOutput, ErrorLinesWithoutTheStack)
{
    struct Case
    {
        const char *what;
        std::string output;
        std::vector<std::string> lines;
    };
    // Kept are SEVERE lines, Java's "Error:" lines and exception names followed by a colon and a
    // message. The SAXParseException line is left out, as a semicolon follows its name, and so are
    // the stack and the script's own [ERROR] line. A carriage return at the end is cut, a repeated
    // line appears once, and the list stops at six.
    const Case cases[] = {
        {"a failed task",
         "[Start Osmosis]\n"
         "Dec 16, 2026 1:00:00 AM org.openstreetmap.osmosis.core.Osmosis run\n"
         "INFO: Osmosis Version 0.48.3\n"
         "SEVERE: Thread for task 1-read-xml failed\n"
         "org.openstreetmap.osmosis.core.OsmosisRuntimeException: Unable to parse xml file x.osm\n"
         "\tat org.openstreetmap.osmosis.xml.v0_6.XmlReader.run(XmlReader.java:109)\n"
         "\tat java.base/java.lang.Thread.run(Thread.java:829)\n"
         "Caused by: org.xml.sax.SAXParseException; lineNumber: 3; columnNumber: 1; XML broken\n"
         "\t... 2 more\n"
         "SEVERE: Execution aborted.\r\n"
         "[ERROR] Osmosis Failed!\n",
         {"SEVERE: Thread for task 1-read-xml failed",
          "org.openstreetmap.osmosis.core.OsmosisRuntimeException: Unable to parse xml file x.osm",
          "SEVERE: Execution aborted."}},
        {"a Java error",
         "Exception in thread \"main\" java.lang.OutOfMemoryError: Java heap space\n"
         "\tat java.base/java.util.Arrays.copyOf(Arrays.java:3537)\n",
         {"Exception in thread \"main\" java.lang.OutOfMemoryError: Java heap space"}},
        {"a cause with a message",
         "Caused by: java.util.zip.ZipException: Not in GZIP format\n",
         {"Caused by: java.util.zip.ZipException: Not in GZIP format"}},
        {"the launcher cannot start Java",
         "Error: Could not find or load main class x\n",
         {"Error: Could not find or load main class x"}},
        {"repeated lines once", "SEVERE: a\nSEVERE: a\n", {"SEVERE: a"}},
        {"at most six",
         "SEVERE: 1\nSEVERE: 2\nSEVERE: 3\nSEVERE: 4\nSEVERE: 5\nSEVERE: 6\nSEVERE: 7\n",
         {"SEVERE: 1", "SEVERE: 2", "SEVERE: 3", "SEVERE: 4", "SEVERE: 5", "SEVERE: 6"}},
        {"nothing that names an error",
         "[Start Osmosis]\nINFO: fine\nan Exception somewhere\n",
         {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(build_error_lines(c.output), c.lines) << c.what;
}

// --- script texts ----------------------------------------------------------------

TEST(MapBuildScript, WindowsScriptLineByLine)
{
    AppPaths paths = AppPaths::under("/opt/50%^ (x86)/prog");
    // The "./" and the slash at the end are there on purpose: the script must show the path
    // without them.
    paths.osmosis_dir = "/opt/50%^ (x86)/prog/./osmosis-0.48.3/";
    MapBuildInputs in;
    in.output_dir = "/data/a&b %PATH% ^c";
    in.base_name = "x^1%";
    in.merged_osm_path = "/data/a&b %PATH% ^c/x^1%.osm";
    in.final_map_path = "/data/a&b %PATH% ^c/x^1%.map";
    in.run_mapping = "/opt/50%^ (x86)/prog/tag-mapping-run.xml";
    in.description = kDescription;

    // The command line is run through call, which expands percent signs a second time and doubles
    // a caret within quotes. A caret therefore travels as a variable: %%VELLARO_CARET%% becomes
    // %VELLARO_CARET% in the first pass and ^ in the second. No line of the script sets that
    // variable, so it must already be in the environment.
    const std::string caret = "%%VELLARO_CARET%%";
    // A percent sign is doubled in the set line, which is expanded once, and written four times in
    // the call line, which is expanded twice. chcp 65001 must come before the lines with Korean
    // text so that they are read as UTF-8. Without call, control would not come back from
    // osmosis.bat and the errorlevel test would never run.
    const std::vector<std::string> expected = {
        "@echo off",
        "chcp 65001 > nul",
        "set \"JAVACMD=/opt/50%%^ (x86)/prog/java8/bin/java\"",
        "set \"JAVACMD_OPTIONS=-Xmx8G -Xss512m\"",
        "echo [Start Osmosis]",
        "call \"/opt/50%%%%" + caret
            + " (x86)/prog/osmosis-0.48.3/bin/osmosis.bat\" --read-xml "
              "file=\"/data/a&b %%%%PATH%%%% "
            + caret + "c/x" + caret
            + "1%%%%.osm\" "
              "compressionMethod=none --sort --mapfile-writer "
              "file=\"/data/a&b %%%%PATH%%%% "
            + caret + "c/x" + caret
            + "1%%%%.map\" type=hd "
              "bbox=37.5,127,37.6,127.1 map-start-position=37.55,127.05 map-start-zoom=14 "
              "comment=\"원본 a&b 50%%%% "
            + caret
            + "1.shp · 필지 2개\" "
              "tag-conf-file=\"/opt/50%%%%"
            + caret + " (x86)/prog/tag-mapping-run.xml\"",
        "if errorlevel 1 (",
        "    echo [ERROR] Osmosis Failed!",
        "    exit /b 1",
        ")",
        "echo [Success]",
    };
    const std::string script = windows_script(in, paths);
    EXPECT_EQ(lines_of(script), expected);
    // Checked separately, as splitting into lines hides whether the last one is terminated.
    EXPECT_EQ(script.back(), '\n');
}

// The window's memory choice is Java's heap; only a size reaches the script.
TEST(MapBuildScript, JavaHeapIsTheMemoryChoiceOrTheDefault)
{
    const AppPaths paths = AppPaths::under("/opt/prog");
    // Taken as a size is a number without a leading zero, followed by G or M. Anything else, such
    // as no choice, a bare G, 08G or a size with a command behind it, falls back to 8G.
    const struct
    {
        const char *heap;
        const char *option;
    } cases[] = {{"16G", "-Xmx16G -Xss512m"},       {"4G", "-Xmx4G -Xss512m"},
                 {"512M", "-Xmx512M -Xss512m"},     {"", "-Xmx8G -Xss512m"},
                 {"8G & del *", "-Xmx8G -Xss512m"}, {"G", "-Xmx8G -Xss512m"},
                 {"08G", "-Xmx8G -Xss512m"}};
    for (const auto &c : cases) {
        MapBuildInputs in = MapBuildInputs::in_folder("/d", "b", "/opt/prog/tag-mapping-run.xml");
        in.java_heap = c.heap;
        // The closing quote is part of the searched text, so nothing may follow the two options in
        // either script.
        EXPECT_NE(posix_script(in, paths).find(std::string("JAVACMD_OPTIONS='") + c.option + "'"),
                  std::string::npos)
            << c.heap;
        EXPECT_NE(windows_script(in, paths).find(std::string("JAVACMD_OPTIONS=") + c.option + "\""),
                  std::string::npos)
            << c.heap;
    }
}

TEST(MapBuildScript, PosixScriptQuotesEveryPathAsOneWord)
{
    // Nothing is run or read here, so the folders need not exist.
    AppPaths paths = AppPaths::under("/opt/it's");
    MapBuildInputs in = MapBuildInputs::in_folder("/d/o'k", "b", "/opt/it's/tag-mapping-run.xml");
    in.description = kDescription;
    // Within single quotes the shell leaves everything alone except the quote itself, so o'k
    // becomes o'\''k: close, an escaped quote, open again. Percent signs, carets and ampersands
    // need no care, unlike in the Windows script. The test of $? has to follow the command
    // directly, as any command between them would replace its exit code.
    const std::vector<std::string> expected = {
        "#!/bin/sh",
        "JAVACMD='/opt/it'\\''s/java8/bin/java'",
        "export JAVACMD",
        "JAVACMD_OPTIONS='-Xmx8G -Xss512m'",
        "export JAVACMD_OPTIONS",
        "echo '[Start Osmosis]'",
        std::string(
            "'/opt/it'\\''s/osmosis-0.48.3/bin/osmosis' --read-xml 'file=/d/o'\\''k/b.osm' ")
            + "compressionMethod=none --sort --mapfile-writer 'file=/d/o'\\''k/b.map' type=hd "
            + "bbox=37.5,127,37.6,127.1 map-start-position=37.55,127.05 map-start-zoom=14 "
            + "'comment=원본 a&b 50% ^1.shp · 필지 2개' "
            + "'tag-conf-file=/opt/it'\\''s/tag-mapping-run.xml'",
        "if [ $? -ne 0 ]; then",
        "    echo '[ERROR] Osmosis Failed!'",
        "    exit 1",
        "fi",
        "echo '[Success]'",
    };
    EXPECT_EQ(lines_of(posix_script(in, paths)), expected);
    // The script lies in the output folder and carries the base name, so builds with different
    // base names do not overwrite each other's.
    EXPECT_EQ(path_to_utf8(script_path(in)), "/d/o'k/run_b.sh");
}

} // namespace
} // namespace vellaro
