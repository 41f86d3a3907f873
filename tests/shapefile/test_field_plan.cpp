// The writer's field plan: how each column of a table goes into the .dbf.

#include "Fixtures.h"
#include "ShapefileWriter.h"

#include <gtest/gtest.h>

using namespace vellaro;
using namespace vellaro::fixtures;

namespace {

// Checks plan_fields, which settles the name, kind, width and precision that each table column
// gets in the .dbf. Both tests walk a list of cases and build a small FeatureTable from each one.
// The first compares the whole plan with expected entries made by this helper; the second expects
// an exception and checks its type and the start of its message.
FieldPlan field(std::string name, ColumnType type, int width, int precision = 0, bool wide = false)
{
    // The initializer follows the member order of FieldPlan, where wide precedes width; the helper
    // takes it last so that calls can leave it out.
    return FieldPlan {std::move(name), type, wide, width, precision};
}

} // namespace

TEST(FieldPlan, KindsWidthsAndNamesOfEachColumn)
{
    const Value none;
    struct Case
    {
        const char *name;
        std::vector<std::string> columns;
        std::vector<ColumnType> declared; // may be shorter than the columns
        std::vector<std::vector<Value>> rows;
        Encoding encoding;
        std::vector<FieldPlan> expected;
    };
    // Widths count bytes in the target encoding: -123 needs 4 with its sign, and 서울 takes 4 in
    // cp949 but 6 in UTF-8. Names stop at 10 bytes without splitting a character, so 지번주소명칭 keeps
    // five characters in cp949 (10 bytes) and three in UTF-8 (9 bytes). A clash, which ignores
    // case, gets a suffix inside the same limit: four characters plus _1 is again 10 bytes. A
    // column without values still gets a text field of width 1.
    const Case cases[] = {
        {"declared kinds kept where the values fit",
         {"N", "R", "T", "D"},
         {ColumnType::Integer, ColumnType::Real, ColumnType::Text, ColumnType::Date},
         {{std::int64_t {7}, 2.5, std::string("ab"), std::string("2024-03-05")},
          {std::int64_t {-123}, none, std::string("abcde"), none}},
         Encoding::Utf8,
         {field("N", ColumnType::Integer, 4), field("R", ColumnType::Real, 24, 15),
          field("T", ColumnType::Text, 5), field("D", ColumnType::Date, 0)}},
        {"values that do not fit widen the kind",
         {"N", "M", "D"},
         {ColumnType::Integer, ColumnType::Integer, ColumnType::Date},
         {{std::int64_t {1}, std::string("x"), std::int64_t {3}}, {2.5, none, none}},
         Encoding::Utf8,
         {field("N", ColumnType::Real, 24, 15), field("M", ColumnType::Text, 1),
          field("D", ColumnType::Text, 1)}},
        {"columns added without a kind take it from their values",
         {"T", "__SPLIT_GROUP__", "CNT", "EMPTY"},
         {ColumnType::Text},
         {{std::string("a"), std::string("11000"), std::int64_t {5000000000}, none}},
         Encoding::Utf8,
         {field("T", ColumnType::Text, 1), field("__SPLIT_GR", ColumnType::Text, 5),
          field("CNT", ColumnType::Integer, 10, 0, true), field("EMPTY", ColumnType::Text, 1)}},
        {"Korean names cut at a character boundary and made distinct",
         {"지번주소명칭", "지번주소명칭2", "name", "NAME"},
         {},
         {{std::string("서울"), none, none, none}},
         Encoding::Cp949,
         {field("지번주소명", ColumnType::Text, 4), field("지번주소_1", ColumnType::Text, 1),
          field("name", ColumnType::Text, 1), field("NAME_1", ColumnType::Text, 1)}},
        {"UTF-8 names and text take more bytes",
         {"지번주소명칭"},
         {},
         {{std::string("서울")}},
         Encoding::Utf8,
         {field("지번주", ColumnType::Text, 6)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeatureTable t;
        t.columns = c.columns;
        t.column_types = c.declared;
        std::vector<std::size_t> rows;
        for (const auto &values : c.rows) {
            // The index is taken before the row is added, so the list selects each row of the
            // table in order.
            rows.push_back(t.rows.size());
            t.rows.push_back(values);
            t.geoms.emplace_back();
        }
        WritePlan plan = plan_fields("out.shp", t, rows, c.encoding);
        // Names are compared as text: encode the expected ones.
        std::vector<FieldPlan> expected = c.expected;
        // The plan holds names as encoded bytes, so a cp949 case would never match the UTF-8
        // literals above.
        for (FieldPlan &f : expected)
            f.name = encode_strict(f.name, c.encoding);
        EXPECT_EQ(plan.fields, expected);
    }
}

TEST(FieldPlan, RefusesWhatADbfCannotHold)
{
    struct Case
    {
        const char *name;
        std::string column;
        Value value;
        Encoding encoding;
        bool text_error;
        std::string says;
    };
    // Positions in the messages count characters from 1: in "abé" the third is the one cp949
    // lacks. The 255-byte text is one byte over what a .dbf character field holds.
    const Case cases[] = {
        {"a character cp949 lacks", "NAME", std::string("ab\u00e9"), Encoding::Cp949, true,
         "'out.shp' 1행 'NAME' 열의 값을 cp949로 쓸 수 없습니다 (3번째 글자)"},
        {"a column name cp949 lacks", "\u00e9t\u00e9", std::string("x"), Encoding::Cp949, true,
         "'out.shp'의 '\u00e9t\u00e9' 열 이름을 cp949로 쓸 수 없습니다 (1번째 글자)"},
        {"text longer than a field", "NAME", std::string(255, 'x'), Encoding::Utf8, false,
         "'out.shp' 1행 'NAME' 열의 글자가 255바이트로"},
        {"a number too wide", "R", 1e300, Encoding::Utf8, false,
         "'out.shp' 1행 'R' 열의 수가 너무 커서"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeatureTable t;
        t.columns = {c.column};
        t.rows = {{c.value}};
        t.geoms.emplace_back();
        // FAIL returns from the test body, so a case that plans without an exception also ends the
        // cases after it.
        try {
            plan_fields("out.shp", t, {0}, c.encoding);
            FAIL() << "planned";
        } catch (const ShapefileTextError &e) {
            EXPECT_TRUE(c.text_error);
            // Searching backwards from position 0 can match just there, which makes this a test
            // for a prefix; the rest of the message is free to change.
            EXPECT_EQ(std::string(e.what()).rfind(c.says, 0), 0u) << e.what();
        } catch (const ShapefileError &e) {
            EXPECT_FALSE(c.text_error);
            // Row numbers in errors start at 1, while the index passed to plan_fields is 0.
            EXPECT_EQ(e.row, 1u);
            EXPECT_EQ(std::string(e.what()).rfind(c.says, 0), 0u) << e.what();
        }
    }
}
