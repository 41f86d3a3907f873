#pragma once
// The field plan of the shapefile writer: how each column of a table goes
// into the .dbf. A pure function of the table's columns, the written rows'
// values and the encoding, so that it can be checked case by case.

#include "FeatureTable.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellaro {

struct FieldPlan
{
    std::string name; // the dBASE field name as written (encoded, at most 10 bytes)
    ColumnType type = ColumnType::Text;
    bool wide_integer = false; // an integer beyond 32 bits or 9 digits
    int width = 0; // 0: GDAL's default for the type
    int precision = 0;

    friend bool operator==(const FieldPlan &, const FieldPlan &) = default;
};

// The encoded text of the written cells of the text columns, column by
// column in one run of bytes each, so that the text is encoded once and
// costs little more than itself.
class EncodedCells
{
public:
    explicit EncodedCells(std::size_t columns = 0)
        : columns_(columns)
    {
    }
    // Appends the text of the next written row of column `c`.
    void push(std::size_t c, std::string_view text)
    {
        Column &col = columns_[c];
        col.bytes.append(text);
        col.ends.push_back(col.bytes.size());
        col.bytes.push_back('\0');
    }
    // The text of written row `k` in column `c`, followed by a NUL; empty
    // for a column that is not text.
    std::string_view at(std::size_t k, std::size_t c) const
    {
        const Column &col = columns_[c];
        if (k >= col.ends.size())
            return {};
        const std::size_t begin = k == 0 ? 0 : col.ends[k - 1] + 1;
        return std::string_view(col.bytes).substr(begin, col.ends[k] - begin);
    }

private:
    struct Column
    {
        std::string bytes;
        std::vector<std::size_t> ends;
    };
    std::vector<Column> columns_;
};

struct WritePlan
{
    std::vector<FieldPlan> fields; // one per column of the table
    EncodedCells encoded;
};

// Plans the fields for writing `rows` of `table` to `shp` in `encoding`.
// Column kinds: the declared one where the values fit it, else what the
// values ask for (text beats reals beats whole numbers). Field names are cut
// to 10 bytes at a character boundary and made distinct regardless of case
// with "_1", "_2"... Throws ShapefileTextError for text `encoding` cannot
// hold and ShapefileError for a name or value a .dbf cannot take.
WritePlan plan_fields(const fs::path &shp, const FeatureTable &table,
                      const std::vector<std::size_t> &rows, Encoding encoding);

} // namespace vellaro
