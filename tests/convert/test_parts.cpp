// The parts walk itself: a row's geometry in WKT, the rings and label points
// with names that come out of it, and what the map area makes of a table.

#include "MapArea.h"
#include "Parts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace vellaro;

namespace {

// What the walk hands on, one text per call: "ring x y, x y, ...", "label
// x y name", "row".
class Recorder final : public PartSink
{
public:
    // The coordinates come interleaved, x then y, and n counts points rather than doubles, so 2 *
    // n values are read. The first pair follows a space and later ones a comma, which gives texts
    // like "ring 0 0, 4 0".
    void ring(const double *xy, std::size_t n) override
    {
        std::string text = "ring";
        for (std::size_t i = 0; i < n; ++i)
            text += (i ? ", " : " ") + number(xy[2 * i]) + " " + number(xy[2 * i + 1]);
        calls.push_back(text);
    }
    void label(double x, double y, const std::string &name) override
    {
        // An empty name also drops the space before it, so an unnamed point reads "label 2 2" with
        // nothing trailing.
        calls.push_back("label " + number(x) + " " + number(y) + (name.empty() ? "" : " " + name));
    }
    void row_done() override { calls.push_back("row"); }

    // One list takes all three kinds of call, so a comparison checks their order among each other
    // as well as their content.
    std::vector<std::string> calls;

private:
    static std::string number(double v)
    {
        char text[32];
        // %g drops trailing zeros, so 4.0 prints as "4" and 0.5 as "0.5". It keeps six significant
        // digits, so smaller differences do not show in a comparison.
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
};

// One row a case: its WKT (empty: no geometry) and its name value.
FeatureTable table_of(const GeosContext &geos,
                      const std::vector<std::pair<std::string, Value>> &rows)
{
    FeatureTable t;
    t.columns = {"JIBUN"};
    for (const auto &[wkt, name] : rows) {
        // Rows and geoms grow together: index i in one belongs to index i in the other.
        t.rows.push_back({name});
        // Empty text gives a default Shape without going through the WKT parser. "POLYGON EMPTY"
        // does go through it, so the tests cover a missing geometry and an empty one as separate
        // inputs.
        t.geoms.push_back(wkt.empty() ? Shape {} : shape_from_wkt(geos, wkt));
    }
    return t;
}

} // namespace

// Each case is a table of one row, and the whole list of calls is compared, so an extra, missing
// or misplaced call fails it.
TEST(Parts, EachRowGivesItsOuterRingsAndLabelPoints)
{
    const GeosContext geos;
    struct Case
    {
        const char *name;
        std::string wkt;
        Value value;
        std::vector<std::string> calls;
    };
    const std::string square = "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))";
    // The calls for the square without a name. Cases with a name reuse only the ring at index 0
    // and spell out their own label.
    const std::vector<std::string> square_parts = {"ring 0 0, 4 0, 4 4, 0 4, 0 0", "label 2 2"};
    // Label points worth checking by hand: with the hole from 2 to 8 the centre 5 5 is no part of
    // the shape, and 1 5 is the middle of the strip from x = 0 to 2 at half height. The bow-tie's
    // edges cross at 2 2; in the lobe that is kept, the line y = 3 runs from x = 3 to 4, hence 3.5
    // 3. The long name has 17 characters of three bytes each and keeps 15, so the limit counts
    // characters, not bytes.
    const Case cases[] = {
        {"square",
         square,
         std::string("12-1"),
         {"ring 0 0, 4 0, 4 4, 0 4, 0 0", "label 2 2 12-1", "row"}},
        {"hole: the outer ring alone, the label outside the hole",
         "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 8 2, 8 8, 2 8, 2 2))",
         std::string("3"),
         {"ring 0 0, 10 0, 10 10, 0 10, 0 0", "label 1 5 3", "row"}},
        {"two parts, each with the row's name",
         "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 1, 0 0)), ((5 5, 6 5, 6 6, 5 6, 5 5)))",
         std::string("산 7"),
         {"ring 0 0, 1 0, 1 1, 0 1, 0 0", "label 0.5 0.5 산 7", "ring 5 5, 6 5, 6 6, 5 6, 5 5",
          "label 5.5 5.5 산 7", "row"}},
        {"a ring touching itself: repaired into its two squares",
         "POLYGON ((0 0, 2 0, 2 2, 4 2, 4 4, 2 4, 2 2, 0 2, 0 0))",
         std::string("8"),
         {"ring 0 0, 0 2, 2 2, 2 0, 0 0", "label 1 1 8", "ring 2 2, 2 4, 4 4, 4 2, 2 2",
          "label 3 3 8", "row"}},
        {"a bow-tie: the zero-width buffer keeps one lobe",
         "POLYGON ((0 0, 4 4, 4 0, 0 4, 0 0))",
         std::string("x"),
         {"ring 2 2, 4 4, 4 0, 2 2", "label 3.5 3 x", "row"}},
        {"no geometry", "", std::string("a"), {"row"}},
        {"empty", "POLYGON EMPTY", std::string("a"), {"row"}},
        {"a line", "LINESTRING (0 0, 1 1)", std::string("a"), {"row"}},
        {"a point", "POINT (1 1)", std::string("a"), {"row"}},
        {"no name", square, Value {}, {square_parts[0], square_parts[1], "row"}},
        {"a zero names nothing",
         square,
         Value {std::int64_t {0}},
         {square_parts[0], square_parts[1], "row"}},
        {"a number names",
         square,
         Value {std::int64_t {17}},
         {square_parts[0], "label 2 2 17", "row"}},
        {"spaces and invisible characters go",
         square,
         std::string("  12\u200b-1\t"),
         {square_parts[0], "label 2 2 12-1", "row"}},
        {"at most 15 characters",
         square,
         std::string("가나다라마바사아자차카타파하거너더"),
         {square_parts[0], "label 2 2 가나다라마바사아자차카타파하거", "row"}},
    };
    for (const Case &c : cases) {
        // A fresh recorder for each case, since calls only ever grows.
        Recorder r;
        walk_parts(table_of(geos, {{c.wkt, c.value}}), "JIBUN", geos, r);
        EXPECT_EQ(r.calls, c.calls) << c.name;
    }
}

// Rows come out in table order whatever else they hold; without a name
// column no label has a name.
TEST(Parts, RowsInOrderAndNoNamesWithoutANameColumn)
{
    const GeosContext geos;
    // The middle row has a name but no geometry. It must still give its "row", which is why two of
    // them stand next to each other in the expected list.
    const FeatureTable t = table_of(geos,
                                    {{"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))", std::string("a")},
                                     {"", std::string("b")},
                                     {"POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))", std::string("c")}});
    Recorder named;
    walk_parts(t, "JIBUN", geos, named);
    // The parentheses around the vector are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(
        named.calls,
        (std::vector<std::string> {"ring 0 0, 1 0, 1 1, 0 1, 0 0", "label 0.5 0.5 a", "row", "row",
                                   "ring 5 5, 6 5, 6 6, 5 6, 5 5", "label 5.5 5.5 c", "row"}));
    Recorder nameless;
    // The same table with an empty column name: the values "a" and "c" are still in the rows but
    // must not reach the labels.
    walk_parts(t, "", geos, nameless);
    // In the order ring, label, row, row, ring, label, row the two labels are at 1 and 5.
    EXPECT_EQ(nameless.calls[1], "label 0.5 0.5");
    EXPECT_EQ(nameless.calls[5], "label 5.5 5.5");
}

namespace {

struct AreaCase
{
    const char *name;
    std::vector<std::string> wkts; // in degrees, x = longitude
    std::optional<std::string> crs;
    // What judge_map_area returns: true also when it only warns, false when the file has to fail.
    bool ok;
    // The expected log lines in full; empty means that nothing may be logged.
    std::vector<std::string> lines;
};

} // namespace

// Before a build: nothing in the area fails the file with the data's extent,
// some outside is a warning that counts outlines and label points apart.
TEST(MapArea, TheCountAndItsJudgement)
{
    const GeosContext geos;
    const std::string seoul = "POLYGON ((126.97 37.56, 126.98 37.56, 126.98 37.57, 126.97 37.57, "
                              "126.97 37.56))";
    // Across the eastern edge (132°): its outline reaches in, its label lies outside.
    const std::string edge = "POLYGON ((131.99 37, 132.5 37, 132.5 37.1, 131.99 37.1, 131.99 37))";
    const std::string bangkok = "POLYGON ((100.5 13.7, 100.6 13.7, 100.6 13.8, 100.5 13.7))";
    // The edge shape runs from 131.99° to 132.5°, so its middle, about 132.25°, lies past 132°
    // while a strip of 0.01° is still inside: 0 outlines and 1 label point are counted as outside.
    // The triangle alone gives the extent in the failure line, its smallest and largest
    // coordinates with four decimals. The system in a case changes only the wording, with 자동 감지
    // standing for none.
    const AreaCase cases[] = {
        {"inside", {seoul, seoul}, std::nullopt, true, {}},
        {"one of three outside",
         {seoul, bangkok, seoul},
         std::nullopt,
         true,
         {"⚠️ 도형 3개 중 테두리 1개, 중심점 1개가 지도 영역(북위 33~43°, "
          "동경 "
          "124~132°) "
          "밖에 "
          "있어 지도에 나오지 않습니다."}},
        {"across the edge: the outline counts, the label does not",
         {seoul, edge},
         std::nullopt,
         true,
         {"⚠️ 도형 2개 중 테두리 0개, 중심점 1개가 지도 영역(북위 33~43°, "
          "동경 "
          "124~132°) "
          "밖에 "
          "있어 지도에 나오지 않습니다."}},
        {"nothing inside",
         {bangkok},
         std::string("EPSG:5179"),
         false,
         {"❌ 지도 영역(북위 33~43°, 동경 124~132°) 안에 들어오는 도형이 없어 빈 지도가 됩니다. "
          "데이터 범위: 북위 13.7000~13.8000°, 동경 100.5000~100.6000°. 좌표계(EPSG:5179)가 "
          "데이터와 맞는지 확인하세요."}},
        {"nothing inside, the system left to the data",
         {bangkok},
         std::nullopt,
         false,
         {"❌ 지도 영역(북위 33~43°, 동경 124~132°) 안에 들어오는 도형이 없어 빈 지도가 됩니다. "
          "데이터 범위: 북위 13.7000~13.8000°, 동경 100.5000~100.6000°. 좌표계(자동 감지)가 "
          "데이터와 맞는지 확인하세요."}},
        {"no shapes at all",
         {"", "POLYGON EMPTY"},
         std::nullopt,
         false,
         {"❌ 지도에 넣을 도형이 없습니다: 모든 행의 도형이 비어 있습니다."}},
    };
    for (const AreaCase &c : cases) {
        std::vector<std::pair<std::string, Value>> rows;
        // The names are left empty because only the shapes matter to the count.
        for (const std::string &wkt : c.wkts)
            rows.emplace_back(wkt, Value {});
        std::vector<std::string> lines;
        // The system goes to the judgement alone; the count works on the table, whose coordinates
        // are already in degrees. The callback drops the log tag, so these cases check the text of
        // a line but not its severity.
        const bool ok = judge_map_area(count_in_map_area(table_of(geos, rows), geos), c.crs,
                                       [&](const std::string &m, LogTag) { lines.push_back(m); });
        // Both checks are needed: a warning and a failure each log one line and differ in the
        // result, while "inside" and a warning share the result and differ in the lines.
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}
