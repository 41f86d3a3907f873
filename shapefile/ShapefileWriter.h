#pragma once
// The field plan of the shapefile writer: how each column of a table goes
// into the .dbf. A pure function of the table's columns, the written rows'
// values and the encoding, so that it can be checked case by case.

#include "FeatureTable.h"

#include <string>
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

struct WritePlan
{
    std::vector<FieldPlan> fields; // one per column of the table
    // Encoded text of every written text cell, rows x columns (only text
    // columns filled), so that the text is encoded once.
    std::vector<std::string> encoded;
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
