#pragma once
// OpenStreetMap XML 0.6 writer for one FeatureTable.

#include "FeatureTable.h"
#include "Log.h"
#include "TagPair.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellaro {

// The cleaned name text for one attribute value (trimmed, invisible
// characters dropped, at most 15 characters), or none.
std::optional<std::string> clean_name(const Value &s);
// The same, XML-escaped, or none.
std::optional<std::string> sanitize_text(const Value &s);

// The OSM ids the file gives: nodes count up from the first node id (each
// ring's vertices, then its label point), ways from the first way id.
inline constexpr std::int64_t kFirstOsmNodeId = 1000000000;
inline constexpr std::int64_t kFirstOsmWayId = 2000000000;

// Receives the table's polygon parts in file order: for each part the
// exterior ring, then (unless it could not be computed) its label point.
class PartSink
{
public:
    virtual ~PartSink() = default;
    // `n` (x, y) pairs, closing vertex included; n >= 3.
    virtual void ring(const double *xy, std::size_t n) = 0;
    // The part's point on surface and its row's cleaned name (empty: none).
    virtual void label(double x, double y, const std::string &name) = 0;
    // After each row.
    virtual void row_done() { }
    // Before the first row: about how many rows and points will come, so
    // that room can be made once.
    virtual void expect(std::size_t /*rows*/, std::size_t /*points*/) { }
};

// Hands every polygon part of `table` to `sink`, exactly as the OSM file
// holds them: invalid geometries repaired, rows that fail skipped. The parts
// are worked out on `threads` threads (0: every core), each with its own GEOS
// context (`geos` serves the calling thread alone); the sink gets them on the
// calling thread in table order, whatever the number of threads.
// `between_rows` is called between rows on the calling thread.
void walk_parts(const FeatureTable &table, const std::string &sel_name, const GeosContext &geos,
                PartSink &sink, const RowHook &between_rows = {}, unsigned threads = 0);

// Writes `table` to `osm_path` (streaming), logs "   📝 OSM 완료: {count}개"
// and returns the number of ways written. Every part written is also handed
// to `also` when given, and `between_rows` is called between rows. The parts
// are worked out as walk_parts does, on `threads` threads; the file's bytes do
// not depend on their number. Failures outside the per-row regions throw
// (std::system_error for I/O, GeosError); what the hook throws passes.
std::size_t write_osm(const FeatureTable &table, const fs::path &osm_path,
                      const std::string &sel_name, const TagPair &line_style,
                      const TagPair &point_style, const LogFn &log, const GeosContext &geos,
                      PartSink *also = nullptr, const RowHook &between_rows = {},
                      unsigned threads = 0);

} // namespace vellaro
