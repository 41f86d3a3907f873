#pragma once
// A table's attribute values kept column by column: a kind byte and an
// 8-byte slot per cell, and the text of each column in one string.

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellaro {

// A missing value is std::monostate. Integers of every width are int64;
// reals are double; text (and dates, as "YYYY-MM-DD") is UTF-8.
using Value = std::variant<std::monostate, std::string, std::int64_t, double>;

// A value as the store hands it out, its text seen in place: valid until
// the store is changed.
using ValueRef = std::variant<std::monostate, std::string_view, std::int64_t, double>;

// The view of an owned value.
ValueRef view_of(const Value &v);

// The text form of a value: text as it is, whole numbers in decimal, reals in
// the shortest form that reads back as the same number. Empty for a missing value.
std::string value_text(const Value &v);
std::string value_text(ValueRef v);

// Rows of the same number of values, stored by column. Rows are added at the
// end; a value changed in place leaves its old text behind unused.
class Rows
{
public:
    Rows() = default;
    Rows(std::initializer_list<std::vector<Value>> rows);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Values per row.
    std::size_t width() const { return columns_.size(); }

    // The value of column `col` (< width()) in row `row` (< size()).
    ValueRef at(std::size_t row, std::size_t col) const;
    Value value(std::size_t row, std::size_t col) const;
    std::vector<Value> row(std::size_t row) const;

    // Adds a row. While the store is empty the row sets the width; a row of
    // another width then throws std::invalid_argument.
    void push_back(const std::vector<Value> &values);
    // Replaces one value (std::out_of_range when there is none); its text
    // may lie in this store.
    void set(std::size_t row, std::size_t col, ValueRef v);
    // A column at the end, missing in every row.
    void add_column();
    // Adds the rows of `other` (of the same width unless one is empty) after these.
    void append(Rows &&other);
    // Room for this many rows in all.
    void reserve(std::size_t rows);
    void clear();

    bool operator==(const Rows &other) const;

private:
    enum class Kind : std::uint8_t { Missing, Text, Integer, Real };

    struct Column
    {
        std::vector<Kind> kinds;
        // The integer, the real's bits, or the text's offset and length.
        std::vector<std::uint64_t> words;
        std::string text;
    };

    static void put(Column &column, std::size_t row, ValueRef v);

    // Room for this many rows in the columns to come.
    void make_room(Column &column) const;

    std::vector<Column> columns_;
    std::size_t size_ = 0;
    std::size_t reserved_ = 0;
};

// The rows, one a line, for test failure messages.
std::ostream &operator<<(std::ostream &os, const Rows &rows);

} // namespace vellaro
