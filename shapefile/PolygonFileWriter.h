#pragma once
// A polygon shapefile written straight to disk, record by record: the bytes
// GDAL's shapefile driver would write, without a feature object per row or
// the whole file held in memory.

#include "FeatureTable.h"
#include "ShapefileWriter.h"

#include <string>
#include <vector>

namespace vellaro {

// What GDAL made of the empty layer: the .dbf header (field descriptors,
// date, terminator; no records and no end mark) and the .prj text, if any.
struct EmptyLayerFiles
{
    std::string dbf_header;
    std::optional<std::string> prj;
};

// True when these rows can go through write_polygon_file: every geometry a
// polygon, a multipolygon or none, and no date column.
bool polygon_file_takes(const FeatureTable &table, const std::vector<std::size_t> &rows,
                        const WritePlan &plan);

// Writes `rows` of `table` as `shp`, its .shx and .dbf, and the .prj when
// `layer` has one, replacing those files. Outer rings go clockwise and holes
// counter-clockwise as GDAL turns them. Throws ShapefileError (the files
// begun are removed) for a row a shapefile cannot hold, and lets a hook's
// exception pass the same way.
void write_polygon_file(const fs::path &shp, const FeatureTable &table,
                        const std::vector<std::size_t> &rows, const WritePlan &plan,
                        const EmptyLayerFiles &layer, const RowHook &between_rows);

} // namespace vellaro
