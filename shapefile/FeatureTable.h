#pragma once
// The content of one shapefile in memory, and its reading and writing (GDAL).

#include "Encoding.h"
#include "GeosHandles.h"
#include "Paths.h"
#include "Rows.h"
#include "Shape.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vellaro {

// The kind of an attribute column as the file declares it. Dates are held
// as text but written back as dates.
enum class ColumnType { Text, Integer, Real, Date };

struct FeatureTable
{
    // Attribute column names in file order, UTF-8. Never "geometry".
    std::vector<std::string> columns;
    // Kinds of the columns, parallel to `columns`, as read from the file.
    // Columns added at the end without a kind get one from their values;
    // when it is longer than `columns`, the writer infers every kind.
    std::vector<ColumnType> column_types;
    // rows.at(i, j) is row i's value of columns[j].
    Rows rows;
    // One geometry per row, packed; a null Shape when the row has none.
    std::vector<Shape> geoms;
    // The layer's coordinate reference system as a definition PROJ accepts
    // ("EPSG:5186", or WKT), or none.
    std::optional<std::string> crs {};

    std::size_t row_count() const { return geoms.size(); }
    std::optional<std::size_t> column_index(std::string_view name) const;
    // Smallest and largest x and y over the envelopes of all geometries;
    // missing and empty ones ignored. None when no geometry has an envelope.
    std::optional<Bounds> total_bounds() const;
};

// A shapefile that cannot be read or written. The message says in Korean what
// is wrong and what to do, with the technical detail after it.
struct ShapefileError : std::runtime_error
{
    // `row` counts from 1; 0 when the failure is not tied to a row.
    ShapefileError(fs::path file, std::size_t row, const std::string &message);

    fs::path file;
    std::size_t row = 0;
};

// Text of a shapefile that is not valid in the encoding it is read or
// written in: a column name (row 0) or a row's value.
struct ShapefileTextError : DecodeError
{
    enum class Direction { Read, Write };
    ShapefileTextError(Direction direction, fs::path file, std::size_t row, std::string column,
                       Encoding encoding, std::size_t byte);

    fs::path file;
    std::size_t row = 0; // counted from 1; 0 for a column name
    std::string column; // UTF-8 where it could be read, else "{n}번째"
    Encoding encoding = Encoding::Utf8;
    std::size_t byte = 0; // offset of the first byte (or character, when writing) at fault
};

// Called by the long steps over a table's rows (reading, writing, geometry
// steps) every kRowHookEvery rows and before the first, with the rows done
// and the rows in all, so that a run can show how far a step is and stop it
// (by throwing from the hook; the step lets the exception pass).
using RowHook = std::function<void(std::size_t done, std::size_t total)>;
inline constexpr std::size_t kRowHookEvery = 512;

// Calls `hook` (when set) for row `row` (from 0) of `total` when it is due.
inline void call_row_hook(const RowHook &hook, std::size_t row, std::size_t total)
{
    if (hook && row % kRowHookEvery == 0)
        hook(row, total);
}

struct ReadOptions
{
    // The encoding of column names and text values, replacing any code page
    // the file declares. None is "Auto": utf-8 when every name and value of
    // the file decodes as UTF-8, otherwise cp949.
    std::optional<Encoding> encoding = Encoding::Utf8;
    // Only the first row, for a look at the columns: the walk over every
    // record of the .shp is left to the full read.
    bool first_row_only = false;
    // When set, the table keeps only these columns (in file order); the
    // others are still decoded and checked. Names not in the file are ignored.
    std::optional<std::vector<std::string>> keep_columns {};
    // A reference system chosen by the user ("EPSG:5186"): it replaces what
    // the .prj declares, and the .prj is not read.
    std::optional<std::string> crs {};
    // Called between rows while reading.
    RowHook between_rows {};
    // Threads to read a large file on (0: every core), each with its own
    // handle on the file; the table does not depend on their number.
    unsigned threads = 1;
    // A layer of points or lines is refused (ShapefileError) before any row
    // is read: the program draws parcel outlines.
    bool polygons_only = true;
    // Columns the file must have: one it lacks fails (ShapefileError, with
    // the file's columns) before any row is read.
    std::vector<std::string> required_columns {};
};

// What a read found out besides the table.
struct ReadReport
{
    Encoding encoding = Encoding::Utf8; // the encoding the text was read in
    std::size_t rows_without_geometry = 0; // null shapes, shapes without parts or points
    std::size_t rings_closed = 0; // rings whose first and last points differed (now closed)
    // Rings turned against their place (an outer ring counter-clockwise, a
    // hole clockwise) in shapes put together again by nesting (nested_again).
    std::size_t rings_turned = 0;
    // Rings that enclose no area, left out (without_flat_rings): a row left
    // with none keeps its label point.
    std::size_t rings_without_area = 0;
};

// Reads a shapefile. Column names and text values are decoded strictly:
// invalid bytes throw ShapefileTextError. A .shp, .shx and .dbf that disagree,
// a missing or damaged .dbf, a .prj that cannot be read (unless opts.crs is
// given), a coordinate that is not finite or lies far outside what the
// reference system allows, and every other failure throw ShapefileError.
FeatureTable read_shapefile(const fs::path &shp, const ReadOptions &opts, const GeosContext &ctx,
                            ReadReport *report = nullptr);

// Writes the given rows (in that order) of `table` as a shapefile at `shp`,
// replacing any shapefile of that name: every column, the geometries and the
// table's CRS, attribute text encoded strictly in `encoding`. `between_rows`
// is called while the rows are written (the files exist then).
//
// Polygon layers without dates go straight to disk in GDAL's layout; every
// other layer, or all of them with WriteRoute::Gdal, through GDAL's driver.
// The files are the same either way.
enum class WriteRoute { Direct, Gdal };
void write_shapefile(const fs::path &shp, const FeatureTable &table,
                     const std::vector<std::size_t> &rows, Encoding encoding,
                     const GeosContext &ctx, const RowHook &between_rows = {},
                     WriteRoute route = WriteRoute::Direct);

} // namespace vellaro
