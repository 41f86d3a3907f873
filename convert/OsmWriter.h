#pragma once
// OpenStreetMap XML 0.6 writer: one sink of a table's parts.

#include "FeatureTable.h"
#include "Log.h"
#include "Parts.h"
#include "TagPair.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellaro {

// The cleaned name (clean_name), XML-escaped, or none.
std::optional<std::string> sanitize_text(const Value &s);

// The OSM ids the file gives: nodes count up from the first node id (each
// ring's vertices, then its label point), ways from the first way id.
inline constexpr std::int64_t kFirstOsmNodeId = 1000000000;
inline constexpr std::int64_t kFirstOsmWayId = 2000000000;

// Writes `table` to `osm_path` (streaming), logs "   📝 OSM 완료: {count}개"
// and returns the number of ways written. Every part written is also handed
// to `also` when given, and `between_rows` is called between rows. The parts
// are those of walk_parts, worked out on `threads` threads; the file's bytes do
// not depend on their number. Failures outside the per-row regions throw
// (std::system_error for I/O, GeosError); what the hook throws passes.
std::size_t write_osm(const FeatureTable &table, const fs::path &osm_path,
                      const std::string &sel_name, const TagPair &line_style,
                      const TagPair &point_style, const LogFn &log, const GeosContext &geos,
                      PartSink *also = nullptr, const RowHook &between_rows = {},
                      unsigned threads = 0);

} // namespace vellaro
