#pragma once
// Geometry steps of the single-file conversion: simplification and
// reprojection of a whole table (GEOS, PROJ).

#include "FeatureTable.h"
#include "ProjHandles.h"

#include <optional>
#include <string>

namespace vellaro {

// Topology-preserving simplification of every geometry with `tolerance`
// in the layer's own units; missing geometries stay missing. Throws GeosError.
// The rows are worked on `threads` threads (0: every core), each with its own
// GEOS context; the outcome does not depend on their number.
void simplify_table(FeatureTable &table, double tolerance, const RowHook &between_rows = {},
                    unsigned threads = 1);

// "EPSG:{code}" when PROJ identifies the definition with an EPSG code,
// otherwise its full definition text. Throws ProjError for an unknown definition.
std::string crs_text_form(const std::string &definition, const ProjContext &proj);

// Transforms every geometry from table.crs to EPSG:4326 with x = longitude,
// y = latitude, and sets table.crs to "EPSG:4326". Throws ProjError/GeosError.
// The rows are worked on `threads` threads (0: every core), each with its own
// PROJ context; the outcome does not depend on their number.
void transform_table_to_wgs84(FeatureTable &table, const ProjContext &proj,
                              const RowHook &between_rows = {}, unsigned threads = 1);

} // namespace vellaro
