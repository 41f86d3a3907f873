#pragma once
// The parts of a table collected as the map writer's input: the objects of
// the OSM file, which every engine's map is built from and judged against.

#include "MapInput.h"
#include "OsmWriter.h"
#include "Parts.h"
#include "TagPair.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellaro {

// Degrees as the OSM file states them: rounded to 7 decimals, then read back.
double osm_degrees(double v);

// Collects the parts of a table: each exterior ring with the line tag, each
// label point with the point tag and its name, with the ids the OSM file
// gives them.
class MapInputBuilder : public PartSink
{
public:
    MapInputBuilder(const TagPair &line_style, const TagPair &point_style);
    void ring(const double *xy, std::size_t n) override;
    void label(double x, double y, const std::string &name) override;
    void expect(std::size_t rows, std::size_t points) override;
    mapwriter::MapInput &input() { return input_; }

private:
    mapwriter::MapInput input_;
    std::vector<double> lat_;
    std::vector<double> lon_;
    // The ids the OSM file gives the next node and way.
    std::int64_t next_node_ = kFirstOsmNodeId;
    std::int64_t next_way_ = kFirstOsmWayId;
};

} // namespace vellaro
