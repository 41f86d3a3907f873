#pragma once
// Tile assignment: which outlines and label points each tile of each zoom
// interval holds, as the Java map writer decides it (a point in the tile it
// falls in, an outline in every tile whose box, enlarged by the map's
// enlargement, it touches), and the tag tables that follow from the counts.

#include "GeosHandles.h"
#include "MapInput.h"
#include "TileMath.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vellaro::mapwriter {

// Index of the first rule for `tag`, or -1.
int rule_for(const std::vector<TagRule> &rules, const Tag &tag);

// The objects placed on the tile grid of one zoom interval. Tile t of the
// grid is column t % width, row t / width, counted from its north-west
// corner; the tile index of the file lists them in that order.
struct IntervalTiles
{
    ZoomInterval interval;
    TileRange grid;
    GridBoxes boxes; // the enlarged tile boxes
    // Objects of tile t, in input order: ids[first[t]] .. ids[first[t + 1] - 1].
    std::vector<std::uint32_t> poi_first;
    std::vector<std::uint32_t> poi_ids;
    std::vector<std::uint32_t> way_first;
    std::vector<std::uint32_t> way_ids;

    std::size_t tile_count() const
    {
        return static_cast<std::size_t>(grid.width()) * static_cast<std::size_t>(grid.height());
    }
    int tile_x(std::size_t t) const
    {
        return grid.min_x + static_cast<int>(t % static_cast<std::size_t>(grid.width()));
    }
    int tile_y(std::size_t t) const
    {
        return grid.min_y + static_cast<int>(t / static_cast<std::size_t>(grid.width()));
    }
    // The tile (x, y), if it is on the grid.
    std::optional<std::size_t> tile_at(int x, int y) const;
    std::span<const std::uint32_t> pois(std::size_t t) const
    {
        return {poi_ids.data() + poi_first[t], poi_ids.data() + poi_first[t + 1]};
    }
    std::span<const std::uint32_t> ways(std::size_t t) const
    {
        return {way_ids.data() + way_first[t], way_ids.data() + way_first[t + 1]};
    }
    // Only tiles with objects get a block in the file.
    bool has_data(std::size_t t) const
    {
        return poi_first[t] != poi_first[t + 1] || way_first[t] != way_first[t + 1];
    }
};

// A header tag table: the rules objects were placed with, most placements
// first (ties in rule order), and each rule's number in the table.
struct TagTable
{
    std::vector<int> rules; // indices into TagRules::pois or ::ways
    std::vector<int> id_of_rule; // per rule: its number in `rules`, -1 if absent
};

struct TileAssignment
{
    // Per outline and per point: the index of its rule, -1 when no rule keeps it.
    std::vector<int> way_rule;
    std::vector<int> poi_rule;
    // Per point: the rule of its second tag, -1 when it has none or no rule keeps it.
    std::vector<int> poi_second_rule;
    // The outlines' vertices in microdegrees, parallel to MapInput::way_lat/way_lon.
    std::vector<std::int32_t> lat;
    std::vector<std::int32_t> lon;
    // One per zoom interval of the options, in their order.
    std::vector<IntervalTiles> intervals;
    TagTable poi_tags;
    TagTable way_tags;

    // The rules that keep point `i`, in rule order (none, one or two).
    std::span<const int> poi_rules(std::size_t i, int (&buf)[2]) const;
    // The first zoom level of point `i`: its rules' lowest (kNeverZoom: none).
    int poi_zoom(std::size_t i, const TagRules &rules) const;
    static constexpr int kNeverZoom = 127;

    // Tiles with objects, over every interval.
    std::size_t tiles_with_data() const;
};

// Places the objects of `input` on the tiles of every zoom interval of
// `options`. Asks options.keep_going now and then; throws Stopped when it
// says no.
TileAssignment assign_tiles(const MapInput &input, const TagRules &rules, const MapOptions &options,
                            const GeosContext &geos);

} // namespace vellaro::mapwriter
