#pragma once
// What each row of a table becomes on a map: its polygon parts, each an outer
// ring with a label point and the row's cleaned name. The OSM file and the
// built-in map engine are two sinks of the same parts.

#include "FeatureTable.h"

#include <optional>
#include <string>

namespace vellaro {

// The cleaned name text for one attribute value (trimmed, invisible
// characters dropped, at most 15 characters), or none. Sets *cut (when
// given) when characters beyond the 15th were left out.
std::optional<std::string> clean_name(ValueRef s, bool *cut = nullptr);

// The rows of `table` whose name in `column` (none: 0) is cut to 15 characters.
std::size_t names_cut(const FeatureTable &table, const std::string &column);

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

// Hands every polygon part of `table` to `sink`: invalid geometries repaired,
// rows that fail skipped. The parts are worked out on `threads` threads (0:
// every core), each with its own GEOS context (`geos` serves the calling
// thread alone); the sink gets them on the calling thread in table order,
// whatever the number of threads. `between_rows` is called between rows on
// the calling thread.
void walk_parts(const FeatureTable &table, const std::string &sel_name, const GeosContext &geos,
                PartSink &sink, const RowHook &between_rows = {}, unsigned threads = 0);

} // namespace vellaro
