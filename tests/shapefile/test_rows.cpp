// Tests of the column store of a table's attribute values.

#include "Rows.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vellaro;

namespace {

// Puts one value of each case side by side in a single row, so that column c of the store belongs
// to case c and the kinds are mixed within a row.
TEST(Rows, GivesBackEveryKindOfValue)
{
    struct Case
    {
        const char *name;
        Value value;
        // Missing and empty text both read as "", so only the comparisons of the values themselves
        // tell the two apart.
        std::string text;
    };
    // The smallest integer has no positive counterpart in 64 bits, so turning it into text by
    // negating it first would overflow.
    const Case cases[] = {
        {"missing", Value {}, ""},
        {"empty text", std::string(), ""},
        {"short text", std::string("12-1"), "12-1"},
        {"Korean text", std::string("산26-3임"), "산26-3임"},
        {"text past a short string", std::string("1100010100100190000"), "1100010100100190000"},
        {"smallest integer", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {"integer", std::int64_t {11000}, "11000"},
        {"real", 2.5, "2.5"},
        {"negative real", -1e300, "-1e+300"},
    };
    std::vector<Value> row;
    for (const Case &c : cases)
        row.push_back(c.value);
    Rows rows;
    rows.push_back(row);
    // A second copy lets the loop read row 1, where a wrong row offset would show; row 0 is
    // compared whole at the end.
    rows.push_back(row);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows.width(), row.size());
    for (std::size_t c = 0; c < row.size(); ++c) {
        SCOPED_TRACE(cases[c].name);
        EXPECT_EQ(rows.value(1, c), cases[c].value);
        EXPECT_EQ(rows.at(1, c), view_of(cases[c].value));
        EXPECT_EQ(value_text(rows.at(1, c)), cases[c].text);
        EXPECT_EQ(value_text(cases[c].value), cases[c].text);
    }
    EXPECT_EQ(rows.row(0), row);
}

TEST(Rows, ChangesKeepTheOtherValues)
{
    Rows rows {{std::string("가"), std::int64_t {1}}, {Value {}, 2.5}};
    rows.append(Rows {{std::string("나다"), std::int64_t {3}}});
    // An empty store has width 0 but is accepted, unlike the non-empty one of width 1 refused
    // further down.
    rows.append(Rows {});
    // The new value is read from the store being changed, so set must still get it right if its
    // own text storage moves meanwhile.
    rows.set(1, 0, rows.at(2, 0)); // text of the store itself
    rows.set(2, 1, std::string_view("x"));
    // The new column starts as missing in the rows already there; only row 0 is given a value
    // next.
    rows.add_column();
    rows.set(0, 2, 7.0);
    const Rows expected {{std::string("가"), std::int64_t {1}, 7.0},
                         {std::string("나다"), 2.5, Value {}},
                         {std::string("나다"), std::string("x"), Value {}}};
    EXPECT_EQ(rows, expected);

    // Rows of another width are refused and change nothing.
    EXPECT_THROW(rows.push_back({std::string("a")}), std::invalid_argument);
    EXPECT_THROW(rows.append(Rows {{std::string("a")}}), std::invalid_argument);
    // Rows are 0 to 2 here, so 3 is the first index out of range.
    EXPECT_THROW(rows.set(3, 0, std::int64_t {1}), std::out_of_range);
    EXPECT_EQ(rows, expected);

    // Appended to an empty store that made room, the rows come over whole.
    Rows filled;
    filled.reserve(10);
    // Passes a temporary copy, which leaves expected intact for the comparison.
    filled.append(Rows(expected));
    EXPECT_EQ(filled, expected);
    filled.clear();
    // After clear the old width of 3 no longer binds, and a row without values still counts as a
    // row, so the row count cannot be derived from the number of values.
    filled.push_back({});
    EXPECT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled.width(), 0u);
}

} // namespace
