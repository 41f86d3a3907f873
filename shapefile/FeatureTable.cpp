// A table's lookups, and the shapefile errors with their file, row and column.

#include "FeatureTable.h"

#include "ShapefileMessages.h"

#include <algorithm>

namespace vellaro {

namespace {

using shapefile_messages::named;

std::string text_error_message(ShapefileTextError::Direction direction, const fs::path &file,
                               std::size_t row, const std::string &column, Encoding encoding,
                               std::size_t byte)
{
    const std::string enc(encoding_label(encoding));
    // Row 0 stands for the column's name itself, so the message then speaks of the heading instead
    // of a row's value.
    const std::string place = row == 0
        ? named(file) + "의 '" + column + "' 열 이름을"
        : named(file) + " " + std::to_string(row) + "행 '" + column + "' 열의 값을";
    // A read reports the byte offset as it is, counted from 0; a write counts characters from 1,
    // so an offset of 4 is shown as the 5th character.
    if (direction == ShapefileTextError::Direction::Read)
        return place + " " + enc + "로 읽을 수 없습니다 (바이트 " + std::to_string(byte)
            + "). 인코딩을 바꿔 보세요.";
    return place + " " + enc + "로 쓸 수 없습니다 (" + std::to_string(byte + 1)
        + "번째 글자). 인코딩을 바꿔 보세요.";
}

} // namespace

ShapefileError::ShapefileError(fs::path file_, std::size_t row_, const std::string &message)
    : std::runtime_error(message)
    , file(std::move(file_))
    , row(row_)
{
}

// The base class is initialised first, so the message is built from file_ and column_ before the
// members below move them away.
ShapefileTextError::ShapefileTextError(Direction direction, fs::path file_, std::size_t row_,
                                       std::string column_, Encoding encoding_, std::size_t byte_)
    : DecodeError(text_error_message(direction, file_, row_, column_, encoding_, byte_))
    , file(std::move(file_))
    , row(row_)
    , column(std::move(column_))
    , encoding(encoding_)
    , byte(byte_)
{
}

// The first column wins when two share a name. The result also serves as the column number for
// rows.at.
std::optional<std::size_t> FeatureTable::column_index(std::string_view name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name)
            return i;
    }
    return std::nullopt;
}

std::optional<Bounds> FeatureTable::total_bounds() const
{
    // Starts empty rather than as a box of zeros, which would pull the origin into the result.
    std::optional<Bounds> out;
    for (const Shape &g : geoms) {
        if (const std::optional<Bounds> b = g.envelope())
            merge_bounds(out, *b);
    }
    return out;
}

} // namespace vellaro
