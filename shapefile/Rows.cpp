// The column store of a table's attribute values.

#include "Rows.h"

#include "NumberFormat.h"

#include <algorithm>
#include <bit>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace vellaro {

namespace {

// A text slot: the offset in the column's text above, the length below.
constexpr unsigned kLengthBits = 24;
constexpr std::uint64_t kMaxLength = (std::uint64_t {1} << kLengthBits) - 1;
constexpr std::uint64_t kMaxOffset = (std::uint64_t {1} << (64 - kLengthBits)) - 1;

std::uint64_t text_slot(std::size_t offset, std::size_t length)
{
    if (length > kMaxLength)
        throw std::length_error("a text value of " + std::to_string(length)
                                + " bytes is longer than a table holds");
    if (offset > kMaxOffset)
        throw std::length_error("the text of a table column exceeds what it can hold");
    return (std::uint64_t {offset} << kLengthBits) | length;
}

std::size_t text_offset(std::uint64_t slot)
{
    return static_cast<std::size_t>(slot >> kLengthBits);
}

std::size_t text_length(std::uint64_t slot)
{
    return static_cast<std::size_t>(slot & kMaxLength);
}

} // namespace

ValueRef view_of(const Value &v)
{
    if (const auto *s = std::get_if<std::string>(&v))
        return std::string_view(*s);
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return *i;
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    return {};
}

std::string value_text(const Value &v)
{
    return value_text(view_of(v));
}

std::string value_text(ValueRef v)
{
    if (const auto *s = std::get_if<std::string_view>(&v))
        return std::string(*s);
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (const auto *d = std::get_if<double>(&v))
        return format_shortest(*d);
    return {};
}

Rows::Rows(std::initializer_list<std::vector<Value>> rows)
{
    reserve(rows.size());
    for (const std::vector<Value> &r : rows)
        push_back(r);
}

ValueRef Rows::at(std::size_t row, std::size_t col) const
{
    const Column &c = columns_[col];
    const std::uint64_t slot = c.words[row];
    switch (c.kinds[row]) {
    case Kind::Text:
        return std::string_view(c.text).substr(text_offset(slot), text_length(slot));
    case Kind::Integer:
        return static_cast<std::int64_t>(slot);
    case Kind::Real:
        return std::bit_cast<double>(slot);
    case Kind::Missing:
        break;
    }
    return {};
}

Value Rows::value(std::size_t row, std::size_t col) const
{
    const ValueRef v = at(row, col);
    if (const auto *s = std::get_if<std::string_view>(&v))
        return std::string(*s);
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return *i;
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    return {};
}

std::vector<Value> Rows::row(std::size_t row) const
{
    std::vector<Value> out;
    out.reserve(width());
    for (std::size_t c = 0; c < width(); ++c)
        out.push_back(value(row, c));
    return out;
}

void Rows::put(Column &column, std::size_t row, ValueRef v)
{
    Kind kind = Kind::Missing;
    std::uint64_t slot = 0;
    if (const auto *s = std::get_if<std::string_view>(&v)) {
        kind = Kind::Text;
        const std::size_t offset = column.text.size();
        slot = text_slot(offset, s->size());
        const char *begin = column.text.data();
        if (s->data() >= begin && s->data() < begin + column.text.size())
            column.text.append(std::string(*s)); // the text's own bytes may move
        else
            column.text.append(*s);
    } else if (const auto *i = std::get_if<std::int64_t>(&v)) {
        kind = Kind::Integer;
        slot = static_cast<std::uint64_t>(*i);
    } else if (const auto *d = std::get_if<double>(&v)) {
        kind = Kind::Real;
        slot = std::bit_cast<std::uint64_t>(*d);
    }
    column.kinds[row] = kind;
    column.words[row] = slot;
}

void Rows::push_back(const std::vector<Value> &values)
{
    if (size_ == 0) {
        columns_.assign(values.size(), Column {});
        for (Column &c : columns_)
            make_room(c);
    } else if (values.size() != width()) {
        throw std::invalid_argument("a row of " + std::to_string(values.size())
                                    + " values in a table of " + std::to_string(width())
                                    + " columns");
    }
    for (std::size_t c = 0; c < values.size(); ++c) {
        Column &column = columns_[c];
        column.kinds.push_back(Kind::Missing);
        column.words.push_back(0);
        put(column, size_, view_of(values[c]));
    }
    ++size_;
}

void Rows::set(std::size_t row, std::size_t col, ValueRef v)
{
    if (row >= size_ || col >= width())
        throw std::out_of_range("no value " + std::to_string(col) + " in row "
                                + std::to_string(row));
    put(columns_[col], row, v);
}

void Rows::add_column()
{
    Column &c = columns_.emplace_back();
    make_room(c);
    c.kinds.assign(size_, Kind::Missing);
    c.words.assign(size_, 0);
}

void Rows::append(Rows &&other)
{
    if (other.empty())
        return;
    if (empty()) {
        // Fills the room made for the rows to come.
        columns_.assign(other.width(), Column {});
        for (Column &c : columns_)
            make_room(c);
    } else if (other.width() != width())
        throw std::invalid_argument("rows of " + std::to_string(other.width())
                                    + " values added to a table of " + std::to_string(width())
                                    + " columns");
    for (std::size_t c = 0; c < width(); ++c) {
        Column &to = columns_[c];
        Column &from = other.columns_[c];
        const std::size_t base = to.text.size();
        to.kinds.insert(to.kinds.end(), from.kinds.begin(), from.kinds.end());
        for (std::size_t r = 0; r < from.words.size(); ++r) {
            const std::uint64_t slot = from.words[r];
            to.words.push_back(from.kinds[r] == Kind::Text
                                   ? text_slot(base + text_offset(slot), text_length(slot))
                                   : slot);
        }
        to.text.append(from.text);
    }
    size_ += other.size_;
    other.clear();
}

void Rows::make_room(Column &column) const
{
    column.kinds.reserve(reserved_);
    column.words.reserve(reserved_);
}

void Rows::reserve(std::size_t rows)
{
    reserved_ = std::max(reserved_, rows);
    for (Column &c : columns_)
        make_room(c);
}

void Rows::clear()
{
    columns_.clear();
    size_ = 0;
    reserved_ = 0;
}

bool Rows::operator==(const Rows &other) const
{
    if (size_ != other.size_ || width() != other.width())
        return false;
    for (std::size_t c = 0; c < width(); ++c)
        for (std::size_t r = 0; r < size_; ++r)
            if (at(r, c) != other.at(r, c))
                return false;
    return true;
}

std::ostream &operator<<(std::ostream &os, const Rows &rows)
{
    for (std::size_t r = 0; r < rows.size(); ++r) {
        os << (r == 0 ? "{" : ", {");
        for (std::size_t c = 0; c < rows.width(); ++c) {
            const ValueRef v = rows.at(r, c);
            os << (c == 0 ? "" : ", ");
            if (std::holds_alternative<std::monostate>(v))
                os << "(none)";
            else if (std::holds_alternative<std::string_view>(v))
                os << '"' << value_text(v) << '"';
            else
                os << value_text(v);
        }
        os << '}';
    }
    return os;
}

} // namespace vellaro
