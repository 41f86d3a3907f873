// OSM XML writer: number forms, name clean-up, the file itself (golden and
// structural cases) and a read-back through GDAL's OSM driver.

#include "GdalHandles.h"
#include "NumberFormat.h"
#include "OsmWriter.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace vellaro;

namespace {

// Every file written below gets this one pair on its ways and kPoint on its centre nodes. The GDAL
// read-back relies on it: a closed way tagged highway is reported there as a line, not as an area.
const TagPair kLine {"highway", "path"};
const TagPair kPoint {"place", "locality"};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Binary mode keeps the platform's line ending and any byte-order mark as they are on disk, which
// the raw checks in GoldenFile need. A file that cannot be opened reads as an empty string, so it
// shows up as a failed comparison, not as an error here.
std::string read_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The file's content with the platform line ending turned back into '\n'.
std::string read_text(const fs::path &p)
{
    std::string s = read_bytes(p);
    if (kLineEnd != "\n") {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s.compare(i, kLineEnd.size(), kLineEnd) == 0) {
                out += '\n';
                // The loop's own ++i steps over the last byte of the line ending, so only the
                // bytes before it are skipped here: for a two-byte ending, one.
                i += kLineEnd.size() - 1;
            } else {
                out += s[i];
            }
        }
        s = out;
    }
    return s;
}

// The line ending is dropped, and text that ends in one gives no empty last element. That is why
// the expected lists can finish with "</osm>".
std::vector<std::string> split_lines(const std::string &s)
{
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// One input row in short form. The name is a Value, so a row can carry text, a whole number, a
// fraction or nothing, each of which takes its own way through the name clean-up.
struct Row
{
    const char *wkt; // nullptr: no geometry
    Value name;
};

// Rows and geometries are parallel lists, so each pass must add one to both; a missing geometry is
// stored as an empty Shape and not left out. PNU is filled with 1, 2, 3 and so on, so a name taken
// from the wrong column would show as a running number.
FeatureTable make_table(const GeosContext &ctx, const std::vector<Row> &rows)
{
    FeatureTable t;
    t.columns = {"PNU", "JIBUN"};
    int n = 0;
    for (const Row &r : rows) {
        t.rows.push_back({Value(std::int64_t(++n)), r.name});
        t.geoms.push_back(r.wkt ? shape_from_wkt(ctx, r.wkt) : Shape());
    }
    return t;
}

struct Written
{
    std::string text;
    std::size_t count = 0;
    std::vector<test::LogLine> log;
};

// Runs the writer once and gathers all it leaves behind: the returned count, the log lines and the
// file read back with plain '\n'. The column name is passed on unchecked, so a test can ask for
// one the table does not have.
Written write(const FeatureTable &t, const fs::path &path, const std::string &sel_name = "JIBUN")
{
    Written w;
    const LogFn log = [&w](const std::string &msg, LogTag tag) { w.log.push_back({msg, tag}); };
    w.count
        = write_osm(t, path, {.name_column = sel_name, .line_style = kLine, .point_style = kPoint},
                    log, GeosContext::thread_local_instance());
    // Read only after write_osm has returned, when the file is complete.
    w.text = read_text(path);
    return w;
}

// ---------------------------------------------------------------- names

TEST(SanitizeText, Table)
{
    // The two kinds of nothing differ: nullopt means the value counts as no name at all (null,
    // empty text, any zero), while "" means there was text and the clean-up left none of it.
    struct Case
    {
        Value in;
        std::optional<std::string> out;
    };
    // The cut counts characters, not bytes: the Korean name keeps 15 syllables although each takes
    // three bytes in UTF-8. In the last row 14 digits and two ampersands make 16 characters; the
    // cut drops one ampersand, and only then does the other grow into its five-character entity.
    const std::vector<Case> cases = {
        {std::monostate {}, std::nullopt},
        {std::string(), std::nullopt},
        {std::int64_t(0), std::nullopt},
        {0.0, std::nullopt},
        {-0.0, std::nullopt},
        {std::int64_t(7), "7"},
        {std::int64_t(-12), "-12"},
        {2.5, "2.5"},
        {3.0, "3.0"},
        {1e-05, "1e-05"},
        {kNaN, "nan"},
        // 20 characters cut to 15.
        {std::string("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNO"},
        {std::string("가나다라마바사아자차카타파하거너더러머버"), "가나다라마바사아자차카타파하거"},
        // 15 characters with two double quotes: 25 bytes once escaped.
        {std::string("\"123456789012\"X"), "&quot;123456789012&quot;X"},
        // Blanks only, format characters only.
        {std::string(" \t\r\n "), ""},
        {std::string("\u3000\u00a0"), ""},
        {std::string("\u200b\u200e\ufeff"), ""},
        // Ideographic spaces inside dropped; ASCII blanks inside kept.
        {std::string("산\u300012 - 3"), "산12 - 3"},
        // Trimmed first, dropped after: a blank beside a dropped end stays.
        {std::string("  12 \u200b"), "12 "},
        {std::string("\x1c\x1f"
                     "5\x1d"),
         "5"},
        {std::string("a\tb\x7f"
                     "c"),
         "abc"},
        {std::string("\u2028x\u2029"), "x"},
        // Private use and unassigned code points dropped.
        {std::string("\ue000A\u0378B\U000E0001"), "AB"},
        // Escapes come after the cut: no entity is split.
        {std::string("<a&b>'c'"), "&lt;a&amp;b&gt;&apos;c&apos;"},
        {std::string("12345678901234&&"), "12345678901234&amp;"},
    };
    for (const Case &c : cases) {
        const auto got = sanitize_text(c.in);
        EXPECT_EQ(got, c.out) << testing::PrintToString(c.in);
    }
}

// ---------------------------------------------------------------- the file

// Each kind of row once: square, hole, three-part multipolygon, bow-tie,
// empty and missing geometry, a point beyond the polygons, degenerate rings,
// a ring that touches itself, a height in the second part, a line.
std::vector<Row> golden_rows()
{
    // The names vary along with the shapes: text with blanks and markup characters, null, a whole
    // number, a zero and a fraction. In the last row -0.00000001 is smaller than half a unit of
    // the seventh decimal, so at seven decimals it rounds to zero from below.
    return {
        {"POLYGON((127 37,127.001 37,127.001 37.001,127 37.001,127 37))", std::string("1-1")},
        {"POLYGON((127.01 37.01,127.014 37.01,127.014 37.014,127.01 37.014,127.01 37.01),"
         "(127.011 37.011,127.013 37.011,127.013 37.013,127.011 37.013,127.011 37.011))",
         std::string(" 산 5-2\u3000")},
        {"MULTIPOLYGON(((127.02 37.02,127.021 37.02,127.021 37.021,127.02 37.02)),"
         "((127.03 37.03,127.031 37.03,127.031 37.031,127.03 37.03)),"
         "((127.04 37.04,127.041 37.04,127.041 37.041,127.04 37.04)))",
         std::string("대'학\"<&>")},
        {"POLYGON((127.05 37.05,127.052 37.052,127.052 37.05,127.05 37.052,127.05 37.05))",
         std::monostate {}},
        {"POLYGON EMPTY", std::string("empty")},
        {nullptr, std::string("none")},
        {"POINT(127.5 37.5)", std::string("point")},
        {"POLYGON((127.06 37.06,127.061 37.06,127.06 37.06))", std::string("3 stored")},
        {"POLYGON((127.07 37.07,127.071 37.07,127.07 37.071,127.07 37.07))", std::int64_t(7)},
        {"POLYGON((127.08 37.08,127.082 37.08,127.082 37.082,127.084 37.082,127.084 37.084,"
         "127.082 37.084,127.082 37.082,127.08 37.082,127.08 37.08))",
         0.0},
        // A table holds (x, y) pairs alone: heights are gone when it is made.
        {"MULTIPOLYGON Z(((127.09 37.09 NaN,127.091 37.09 NaN,127.091 37.091 NaN,127.09 37.09 "
         "NaN)),"
         "((127.1 37.1 5,127.101 37.1 5,127.101 37.101 5,127.1 37.1 5)))",
         std::string("z")},
        {"LINESTRING(127.11 37.11,127.12 37.12)", std::string("line")},
        {"POLYGON((-0.00000001 36.9,0.001 36.9,0.001 36.901,-0.00000001 36.9))", 1.25},
    };
}

TEST(OsmWriter, GoldenFile)
{
    const GeosContext &ctx = GeosContext::thread_local_instance();
    const FeatureTable t = make_table(ctx, golden_rows());
    const fs::path dir = test::scratch_dir("osm_golden");
    const Written w = write(t, dir / "small.osm");

    const fs::path golden = fs::path(VELLARO_SOURCE_DIR) / "tests/convert/golden/small.osm";
    // The written text has had its line endings turned into '\n' but the golden file is read raw,
    // so the golden file has to be kept with '\n' endings on every platform.
    EXPECT_EQ(w.text, read_bytes(golden));
    // Square 1, holed square 1, multipolygon 3, bow-tie 1, triangle 1, self-touching ring 2, the
    // parts with heights 2, last triangle 1: twelve ways. The empty, missing, point, line and
    // three-point rows give none.
    EXPECT_EQ(w.count, 12u);
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0], (test::LogLine {"   📝 OSM 완료: 12개", LogTag::Info}));
    // No byte-order mark; every line ends in the platform line ending.
    const std::string raw = read_bytes(dir / "small.osm");
    EXPECT_EQ(raw.rfind("<?xml", 0), 0u);
    EXPECT_TRUE(raw.ends_with(std::string("</osm>") + std::string(kLineEnd)));
}

TEST(OsmWriter, NoPolygonsGivesHeaderAndEnd)
{
    // Points and lines give no ways but still widen the bounds: (1 2) with the line from (0 0) to
    // (3 5) gives maxlat 5.0 and maxlon 3.0, x being the longitude. With no coordinates at all,
    // the bounds are four zeros.
    const GeosContext &ctx = GeosContext::thread_local_instance();
    const fs::path dir = test::scratch_dir("osm_no_polygons");
    struct Case
    {
        std::vector<Row> rows;
        const char *bounds;
    };
    const std::vector<Case> cases = {
        {{{"POINT(1 2)", std::string("a")}, {"LINESTRING(0 0,3 5)", {}}},
         R"(  <bounds minlat="0.0" minlon="0.0" maxlat="5.0" maxlon="3.0"/>)"},
        {{{"POLYGON EMPTY", {}}, {nullptr, {}}},
         R"(  <bounds minlat="0.0" minlon="0.0" maxlat="0.0" maxlon="0.0"/>)"},
        {{}, R"(  <bounds minlat="0.0" minlon="0.0" maxlat="0.0" maxlon="0.0"/>)"},
    };
    for (const Case &c : cases) {
        const Written w = write(make_table(ctx, c.rows), dir / "none.osm");
        EXPECT_EQ(split_lines(w.text),
                  (std::vector<std::string> {R"(<?xml version="1.0" encoding="UTF-8"?>)",
                                             R"(<osm version="0.6" generator="K207_UI">)", c.bounds,
                                             "</osm>"}));
        EXPECT_EQ(w.count, 0u);
        // The completion line is logged even when no way was written, with a count of 0.
        ASSERT_EQ(w.log.size(), 1u);
        EXPECT_EQ(w.log[0].msg, "   📝 OSM 완료: 0개");
    }
}

TEST(OsmWriter, CentreNodeLiesInsideOutsideTheHole)
{
    const GeosContext &ctx = GeosContext::thread_local_instance();
    // The middle of this square, (2 2), lies in the hole, so a plain centroid would fail the test.
    // What is left of the polygon is a frame half a unit wide.
    const char *wkt = "POLYGON((0 0,4 0,4 4,0 4,0 0),(0.5 0.5,3.5 0.5,3.5 3.5,0.5 3.5,0.5 0.5))";
    const Written w = write(make_table(ctx, {{wkt, {}}}), test::scratch_dir("osm_hole") / "h.osm");
    // The outer ring stores five points, the closing one included, and they take the ids
    // 1000000000 to 1000000004; the next id is the centre node's.
    const std::regex centre(R"re(<node id="1000000005" lat="([-0-9.]+)" lon="([-0-9.]+)"[^/]*>)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(w.text, m, centre)) << w.text;
    const GeomPtr poly = geom_from_wkt(ctx, wkt);
    // The file gives lat before lon, while WKT wants x before y, so the two captures are swapped.
    const GeomPtr pt = geom_from_wkt(ctx, "POINT(" + m[2].str() + " " + m[1].str() + ")");
    // GEOS counts a point on the boundary as not contained, so the node must lie strictly inside
    // the frame. The call returns 2 on an exception, hence the comparison with 1.
    EXPECT_EQ(GEOSContains_r(ctx.handle(), poly.get(), pt.get()), 1);
    EXPECT_EQ(w.text.find("lat=\"0.5000000\""), std::string::npos); // hole not written
}

TEST(OsmWriter, EveryFileStartsItsOwnIds)
{
    const GeosContext &ctx = GeosContext::thread_local_instance();
    const fs::path dir = test::scratch_dir("osm_ids");
    const FeatureTable a = make_table(ctx, {{"POLYGON((0 0,1 0,1 1,0 0))", {}}});
    const FeatureTable b = make_table(ctx, {{"POLYGON((5 5,6 5,6 6,5 6,5 5))", {}}});
    // Writing another file first is what gives the test its meaning: a counter that lived on
    // between calls would start the second file at higher ids.
    write(a, dir / "a.osm");
    const Written second = write(b, dir / "b.osm");
    const auto lines = split_lines(second.text);
    ASSERT_GT(lines.size(), 9u);
    EXPECT_TRUE(lines[3].starts_with(R"(  <node id="1000000000" lat="5.0000000" lon="5.0000000")"));
    EXPECT_TRUE(lines[8].starts_with(R"(  <way id="2000000000" version="1")"));
    // Replaces the file it finds.
    write(b, dir / "a.osm");
    EXPECT_EQ(read_text(dir / "a.osm"), second.text);
}

TEST(OsmWriter, MissingNameColumnGivesNoNames)
{
    const GeosContext &ctx = GeosContext::thread_local_instance();
    const FeatureTable t = make_table(ctx, {{"POLYGON((0 0,1 0,1 1,0 0))", std::string("x")}});
    const fs::path dir = test::scratch_dir("osm_no_name");
    // No column chosen, a column the table lacks, and one that differs only in case: the lookup is
    // case-sensitive, and none of the three is an error.
    for (const std::string sel : {"", "NAME", "jibun"})
        EXPECT_EQ(write(t, dir / "n.osm", sel).text.find("k=\"name\""), std::string::npos) << sel;
    // The counterpart: the same table does yield a name once the column matches, so the loop above
    // cannot pass merely because names are never written.
    EXPECT_NE(write(t, dir / "n.osm", "JIBUN").text.find(R"(<tag k="name" v="x"/>)"),
              std::string::npos);
}

TEST(OsmWriter, UnwritablePathThrows)
{
    const GeosContext &ctx = GeosContext::thread_local_instance();
    const FeatureTable t = make_table(ctx, {{"POLYGON((0 0,1 0,1 1,0 0))", {}}});
    // The directory "missing" is never created, so the file cannot be opened.
    const fs::path path = test::scratch_dir("osm_unwritable") / "missing" / "x.osm";
    int logged = 0;
    const LogFn log = [&logged](const std::string &, LogTag) { ++logged; };
    EXPECT_THROW(write_osm(t, path, {.line_style = kLine, .point_style = kPoint}, log, ctx),
                 std::system_error);
    // A failed run must not announce completion.
    EXPECT_EQ(logged, 0);
}

// A real OSM reader sees every way and every centre node.
TEST(OsmWriter, ReadBackByGdal)
{
    const GeosContext &ctx = GeosContext::thread_local_instance();
    const fs::path path = test::scratch_dir("osm_gdal") / "small.osm";
    const Written w = write(make_table(ctx, golden_rows()), path);

    // Drivers have to be registered before GDALOpenEx can find any.
    ensure_gdal_registered();
    // The null-terminated list allows the OSM driver alone, so no other driver can claim the file.
    const char *drivers[] = {"OSM", nullptr};
    GdalDataset ds(
        GDALOpenEx(path_to_utf8(path).c_str(), GDAL_OF_VECTOR, drivers, nullptr, nullptr));
    ASSERT_TRUE(ds);
    std::map<std::string, int> counts;
    std::set<std::string> names;
    for (;;) {
        OGRLayerH layer = nullptr;
        // Reads across all layers in file order and sets the layer each feature belongs to. The
        // OSM driver yields nodes and ways interleaved, so going layer by layer is not a plain
        // substitute.
        OgrFeature f(GDALDatasetGetNextFeature(ds.get(), &layer, nullptr, nullptr, nullptr));
        if (!f)
            break;
        const std::string lname = OGR_L_GetName(layer);
        ++counts[lname];
        if (lname == "points") {
            const int idx = OGR_F_GetFieldIndex(f.get(), "name");
            if (idx >= 0 && OGR_F_IsFieldSetAndNotNull(f.get(), idx))
                names.insert(OGR_F_GetFieldAsString(f.get(), idx));
        }
    }
    EXPECT_EQ(counts["lines"], 12);
    // GDAL leaves out nodes without tags by default, so the ring corners do not count and only the
    // centre nodes remain.
    EXPECT_EQ(counts["points"], 12);
    // Six names for twelve nodes: the three multipolygon parts share one, the two parts with
    // heights share another, and the bow-tie and both halves of the self-touching ring have none.
    // The entities come back as the characters they stand for.
    EXPECT_EQ(names, (std::set<std::string> {"1-1", "산 5-2", "대'학\"<&>", "7", "1.25", "z"}));
}

} // namespace

// The parts are worked out on several threads in chunks of rows; the file is
// the same byte for byte on any number of them, and so is what a sink gets.
TEST(OsmWriter, SameFileOnAnyNumberOfThreads)
{
    const GeosContext &ctx = GeosContext::thread_local_instance();
    const std::vector<Row> kinds = {
        {"POLYGON ((127 37, 127.001 37, 127.001 37.001, 127 37.001, 127 37))", std::string("1-1")},
        {"POLYGON ((127 37, 127.01 37, 127.01 37.01, 127 37.01, 127 37), (127.002 37.002, 127.008 "
         "37.002, 127.008 37.008, 127.002 37.008, 127.002 37.002))",
         std::string(" 산 12 ")},
        {"MULTIPOLYGON (((127 37, 127.001 37, 127.001 37.001, 127 37)), ((128 37, 128.001 37, "
         "128.001 37.001, 128 37)))",
         std::int64_t(7)},
        {"POLYGON ((127 37, 127.001 37.001, 127.001 37, 127 37.001, 127 37))", std::string("x")},
        {"POLYGON EMPTY", std::string("e")},
        {nullptr, std::string("n")},
        {"POINT (127 37)", std::string("p")},
    };
    std::vector<Row> rows;
    rows.reserve(3000);
    for (std::size_t i = 0; i < 3000; ++i)
        rows.push_back(kinds[i % kinds.size()]);
    const FeatureTable t = make_table(ctx, rows);
    const fs::path dir = test::scratch_dir("osm_threads");

    // What a sink gets, as text.
    class Record final : public PartSink
    {
    public:
        // Notes only the point count and the first x; differences further along a ring are left to
        // the file comparison. All calls append to one string, so their order is tested as well.
        void ring(const double *xy, std::size_t n) override
        {
            text += "R" + std::to_string(n) + ":" + std::to_string(xy[0]) + ",";
        }
        void label(double x, double y, const std::string &name) override
        {
            text += "L" + std::to_string(x) + "," + std::to_string(y) + name + ",";
        }
        // Marks where a row ends, so a part credited to a neighbouring row changes the text even
        // if the parts keep their order.
        void row_done() override { text += "|"; }
        std::string text;
    };

    const LogFn quiet = [](const std::string &, LogTag) {};
    std::string first_file;
    std::string first_parts;
    // The single-threaded pass comes first and supplies the reference that the pass on three
    // threads is compared with.
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        const fs::path path = dir / ("t" + std::to_string(threads) + ".osm");
        Record parts;
        std::size_t hooked = 0;
        const std::size_t ways
            = write_osm(t, path,
                        {.name_column = "JIBUN",
                         .line_style = kLine,
                         .point_style = kPoint,
                         .also = &parts,
                         .between_rows = [&](std::size_t, std::size_t) { ++hooked; },
                         .threads = threads},
                        quiet, ctx);
        // 3000 rows are 428 full rounds of the seven kinds, 428 * 5 = 2140 ways, and four rows
        // more: square, holed square, two-part multipolygon and bow-tie, another 5.
        EXPECT_EQ(ways, 2145u); // five in every seven rows: the multipolygon gives two
        // The division is a whole-number one. The hook's call count depends on the number of rows
        // alone, not on the number of threads.
        EXPECT_EQ(hooked, 3000u / kRowHookEvery + 1);
        const std::string file = read_bytes(path);
        if (first_file.empty()) {
            first_file = file;
            first_parts = parts.text;
        }
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
        EXPECT_TRUE(file == first_file);
        EXPECT_TRUE(parts.text == first_parts);
    }
}

// Rings that a quick look may take for simple: each is written as GEOS's
// validity test and repair make it (a valid ring as it is, an invalid one as
// the polygons of its zero-width buffer).
TEST(OsmWriter, NearlySimpleRingsAreJudgedAsGeosJudgesThem)
{
    // The expected count is worked out by GEOS for each ring and not written down, so the test
    // follows the GEOS it is linked with. Only the number of ways is compared, not their
    // coordinates.
    const GeosContext &ctx = GeosContext::thread_local_instance();
    const char *const cases[] = {
        "POLYGON ((0 0, 4 0, 4 4, 2 0, 0 4, 0 0))", // a vertex on another edge
        "POLYGON ((0 0, 4 0, 6 0, 4 0, 4 4, 0 4, 0 0))", // a spike along an edge
        "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 2, 0 0))", // a straight vertex: valid
        "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0, 0 0))", // a repeated point: valid
        "POLYGON ((0 0, 4 0, 0 4, 4 4, 0 0))", // crossing edges
        "POLYGON ((0 0, 2 2, 4 0, 4 4, 2 2, 0 4, 0 0))", // touching itself at a vertex
        "POLYGON ((0 0, 1 0, 1e-15 1e-15, 0 1, 0 0))", // a hair from the first vertex
    };
    const fs::path dir = test::scratch_dir("osm_quick_validity");
    for (const char *wkt : cases) {
        SCOPED_TRACE(wkt);
        const GeomPtr g = geom_from_wkt(ctx, wkt);
        // Declared outside the if because it owns the buffered geometry that the bare pointer
        // below may refer to until the count is taken.
        GeomPtr repaired;
        const GEOSGeometry *written = g.get();
        // GEOSisValid_r returns 2 on an exception, so comparing with 1 sends that case to the
        // repair too.
        if (GEOSisValid_r(ctx.handle(), g.get()) != 1) {
            repaired = make_geom(ctx, GEOSBuffer_r(ctx.handle(), g.get(), 0.0, 8));
            written = repaired.get();
        }
        // Emptiness is asked first because an empty polygon can still count as one geometry.
        // Otherwise a plain polygon counts 1 and a multipolygon its parts: the ring touching
        // itself at (2 2) falls into two triangles, so 2.
        const std::size_t expected = GEOSisEmpty_r(ctx.handle(), written)
            ? 0
            : std::size_t(GEOSGetNumGeometries_r(ctx.handle(), written));
        const Written w = write(make_table(ctx, {{wkt, std::string("a")}}), dir / "q.osm");
        EXPECT_EQ(w.count, expected);
    }
}
