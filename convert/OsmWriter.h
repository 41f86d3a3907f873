#pragma once
// OpenStreetMap XML 0.6 writer for one FeatureTable.

#include "FeatureTable.h"
#include "Log.h"
#include "TagPair.h"

#include <optional>
#include <string>

namespace vellaro {

// The cleaned, XML-escaped name text for one attribute value, or none.
// Throws only for a value that cannot be tested for truth (none exist among
// our Value kinds, so in practice it never throws).
std::optional<std::string> sanitize_text(const Value &s);

// Writes `table` to `osm_path` (streaming), logs "   📝 OSM 완료: {count}개"
// and returns the number of ways written. Failures outside the per-row
// regions throw (std::system_error for I/O, GeosError).
std::size_t write_osm(const FeatureTable &table, const fs::path &osm_path,
                      const std::string &sel_name, const TagPair &line_style,
                      const TagPair &point_style, const LogFn &log, const GeosContext &geos);

} // namespace vellaro
