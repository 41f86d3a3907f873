#pragma once
// The content of one shapefile in memory, and its reading and writing (GDAL).

#include "Encoding.h"
#include "GeosHandles.h"
#include "Paths.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vellaro {

// A missing value is std::monostate. Integers of every width are int64;
// reals are double; text (and dates, as "YYYY-MM-DD") is UTF-8.
using Value = std::variant<std::monostate, std::string, std::int64_t, double>;

// The kind of an attribute column as the file declares it. Dates are held
// as text but written back as dates.
enum class ColumnType { Text, Integer, Real, Date };

struct Bounds
{
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

struct FeatureTable
{
    // Attribute column names in file order, UTF-8. Never "geometry".
    std::vector<std::string> columns;
    // Kinds of the columns, parallel to `columns`, as read from the file.
    // Columns added at the end without a kind get one from their values;
    // when it is longer than `columns`, the writer infers every kind.
    std::vector<ColumnType> column_types;
    // rows[i][j] is row i's value of columns[j].
    std::vector<std::vector<Value>> rows;
    // One geometry per row; null when the row has none.
    std::vector<GeomPtr> geoms;
    // The layer's coordinate reference system as a definition PROJ accepts
    // ("EPSG:5186", or WKT), or none.
    std::optional<std::string> crs;

    std::size_t row_count() const { return geoms.size(); }
    std::optional<std::size_t> column_index(std::string_view name) const;
    // Smallest and largest x and y over the envelopes of all geometries;
    // missing and empty ones ignored. None when no geometry has an envelope.
    std::optional<Bounds> total_bounds(const GeosContext &ctx) const;
};

struct ShapefileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct ReadOptions
{
    Encoding encoding = Encoding::Utf8;
    bool first_row_only = false;
    // When set, the table keeps only these columns (in file order); the
    // others are still decoded and checked. Names not in the file are ignored.
    std::optional<std::vector<std::string>> keep_columns;
};

// Reads a shapefile with `encoding` replacing any code page it declares
// (.cpg, DBF language byte). Column names and text values are decoded
// strictly: invalid bytes throw DecodeError. Other failures throw ShapefileError.
FeatureTable read_shapefile(const fs::path &shp, const ReadOptions &opts, const GeosContext &ctx);

// Writes the given rows (in that order) of `table` as a shapefile at `shp`,
// replacing any shapefile of that name: every column, the geometries and the
// table's CRS, attribute text encoded strictly in `encoding`.
void write_shapefile(const fs::path &shp, const FeatureTable &table,
                     const std::vector<std::size_t> &rows, Encoding encoding,
                     const GeosContext &ctx);

} // namespace vellaro
