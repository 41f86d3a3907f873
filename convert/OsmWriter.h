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

// What an OSM file is written with.
struct OsmOptions
{
    std::string
        name_column {}; // the column whose cleaned values name the label points; empty: none
    TagPair line_style {}; // the tag of every outline
    TagPair point_style {}; // the tag of every label point
    PartSink *also = nullptr; // handed every part written, when given
    RowHook between_rows {}; // called between rows
    // Threads the parts are worked out on (0: every core); the file's bytes
    // do not depend on their number.
    unsigned threads = 0;
};

// Writes `table` to `osm_path` (streaming), logs "   📝 OSM 완료: {count}개"
// and returns the number of ways written. The parts are those of
// walk_parts. Failures outside the per-row regions throw (std::system_error
// for I/O, GeosError); what the hook throws passes.
std::size_t write_osm(const FeatureTable &table, const fs::path &osm_path,
                      const OsmOptions &options, const LogFn &log, const GeosContext &geos);

} // namespace vellaro
