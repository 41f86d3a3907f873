// Tile assignment: the objects of a map placed on the tiles of each zoom interval.
#include "TileAssignment.h"

#include "OrderedChunks.h"
#include "WayGeometry.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>

namespace vellaro::mapwriter {

// Matches points and outlines to mapping rules, places the kept ones on one tile grid per zoom
// interval, and derives the tag tables from the placement counts. assign_tiles sets the order:
// prepare_objects fills the rule and vertex arrays, Assigner then reads them by reference for one
// interval after another, and order_tags comes last because the histograms add up over all
// intervals. Placements are gathered as (tile, object) pairs, which to_csr packs into offset and
// id arrays that keep input order within each tile. A rule index of -1 means that no rule keeps
// the object.
int rule_for(const std::vector<TagRule> &rules, const Tag &tag)
{
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].key == tag.key && rules[i].value == tag.value)
            return static_cast<int>(i);
    }
    return -1;
}

// Row by row from the north-west corner: on a grid of width 4 starting at (10, 20), tile (12, 21)
// gives 1 * 4 + 2 = 6. The grid check must come first, since a negative difference would wrap to a
// huge index in the unsigned cast.
std::optional<std::size_t> IntervalTiles::tile_at(int x, int y) const
{
    if (!grid.contains(x, y))
        return std::nullopt;
    return static_cast<std::size_t>(y - grid.min_y) * static_cast<std::size_t>(grid.width())
        + static_cast<std::size_t>(x - grid.min_x);
}

// The span points into the caller's `buf`, so it is valid only as long as that array is and until
// the array is used again.
std::span<const int> TileAssignment::poi_rules(std::size_t i, int (&buf)[2]) const
{
    std::size_t n = 0;
    for (const int r : {poi_rule[i], poi_second_rule[i]})
        if (r >= 0)
            buf[n++] = r;
    // The second tag may match an earlier rule than the first one: rules 5 and 2 come out as 2, 5.
    if (n == 2 && buf[1] < buf[0])
        std::swap(buf[0], buf[1]);
    return {buf, n};
}

int TileAssignment::poi_zoom(std::size_t i, const TagRules &rules) const
{
    int buf[2];
    // Starts above the levels in use, so a point without rules keeps this value and fails the zoom
    // test in place_pois.
    int zoom = kNeverZoom;
    for (const int r : poi_rules(i, buf))
        zoom = std::min(zoom, rules.pois[r].zoom_appear);
    return zoom;
}

std::size_t TileAssignment::tiles_with_data() const
{
    std::size_t n = 0;
    for (const IntervalTiles &it : intervals)
        for (std::size_t t = 0; t < it.tile_count(); ++t)
            n += it.has_data(t) ? 1 : 0;
    return n;
}

namespace {

// Each object's rule, and the outlines' vertices in microdegrees.
void prepare_objects(const MapInput &in, const TagRules &rules, TileAssignment &a)
{
    // Each tag is compared with the rules once here; the objects then only look up their tag
    // number.
    std::vector<int> way_rule_of_tag(in.tags.size());
    std::vector<int> poi_rule_of_tag(in.tags.size());
    for (std::size_t t = 0; t < in.tags.size(); ++t) {
        way_rule_of_tag[t] = rule_for(rules.ways, in.tags[t]);
        poi_rule_of_tag[t] = rule_for(rules.pois, in.tags[t]);
    }
    // A tag number past the end of the table gives -1, so an object without a listed tag simply
    // has no rule.
    const auto rule_of = [](const std::vector<int> &table, std::uint16_t tag) {
        return tag < table.size() ? table[tag] : -1;
    };
    a.way_rule.reserve(in.way_count());
    for (const std::uint16_t tag : in.way_tag)
        a.way_rule.push_back(rule_of(way_rule_of_tag, tag));
    a.poi_rule.reserve(in.pois.size());
    a.poi_second_rule.reserve(in.pois.size());
    for (const MapInput::Poi &p : in.pois) {
        a.poi_rule.push_back(rule_of(poi_rule_of_tag, p.tag));
        a.poi_second_rule.push_back(rule_of(poi_rule_of_tag, p.second_tag));
    }
    // The OSM reader takes the file's degrees to microdegrees for nodes.
    a.lat.resize(in.way_lat.size());
    a.lon.resize(in.way_lon.size());
    for (std::size_t i = 0; i < in.way_lat.size(); ++i) {
        a.lat[i] = to_microdegrees(in.way_lat[i]);
        a.lon[i] = to_microdegrees(in.way_lon[i]);
    }
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>; // (tile, object)

// Counting sort by tile that keeps the pairs' order within a tile. With 3 tiles and the pairs
// (2,7), (0,4), (2,9), `first` becomes 0, 1, 1, 3 and `ids` becomes 4, 7, 9; tile 1 is empty
// because its start equals its end.
void to_csr(Pairs &pairs, std::size_t tiles, std::vector<std::uint32_t> &first,
            std::vector<std::uint32_t> &ids)
{
    // One extra slot: counts go one place up, so the running sum turns slot t into the start of
    // tile t and the last slot into the total.
    first.assign(tiles + 1, 0);
    for (const auto &p : pairs)
        ++first[p.first + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    ids.resize(pairs.size());
    // Write positions are a copy, because `first` itself must keep the starts.
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (const auto &p : pairs)
        ids[next[p.first]++] = p.second;
    // Leaves the vector empty for its next use in place() and gives its memory back, which clear()
    // need not do.
    Pairs().swap(pairs);
}

// Outlines placed between two asks whether the build goes on.
constexpr std::size_t kPlacementsBetweenChecks = 4096;
// Outlines placed by one worker at a time.
constexpr std::size_t kWaysPerChunk = 1024;

class Assigner
{
public:
    Assigner(const MapInput &in, const TileAssignment &a, const TagRules &rules,
             const MapOptions &options, const GeosContext &geos)
        : in_(in)
        , a_(a)
        , rules_(rules)
        , options_(options)
        , geos_(geos)
        , way_histogram_(rules.ways.size(), 0)
        , poi_histogram_(rules.pois.size(), 0)
    {
    }

    IntervalTiles place(const ZoomInterval &interval)
    {
        IntervalTiles p;
        p.interval = interval;
        const Box area {options_.min_lon, options_.min_lat, options_.max_lon, options_.max_lat};
        // The grid and the boxes must be set before anything is placed: tile_at() needs the grid,
        // and the outline test needs the boxes.
        p.grid = tiles_covering(area, interval.base);
        p.boxes = GridBoxes(p.grid, interval.base, options_.enlargement_meters);
        Pairs pairs;
        place_pois(p, pairs);
        to_csr(pairs, p.tile_count(), p.poi_first, p.poi_ids);
        place_ways(p, pairs);
        to_csr(pairs, p.tile_count(), p.way_first, p.way_ids);
        return p;
    }

    const std::vector<std::uint64_t> &way_histogram() const { return way_histogram_; }
    const std::vector<std::uint64_t> &poi_histogram() const { return poi_histogram_; }

private:
    void place_pois(const IntervalTiles &p, Pairs &pairs)
    {
        const int z = p.interval.base;
        for (std::size_t i = 0; i < in_.pois.size(); ++i) {
            // Only the upper end of the interval is tested. A point that appears below the
            // interval's lowest level is still placed, and the encoder puts it in the first row.
            if (a_.poi_zoom(i, rules_) > p.interval.max)
                continue;
            // Taken through microdegrees and back, so the tile is chosen from the position that
            // the encoder will write, not from the finer input value.
            const double lat = from_microdegrees(to_microdegrees(in_.pois[i].lat));
            const double lon = from_microdegrees(to_microdegrees(in_.pois[i].lon));
            const std::optional<std::size_t> t
                = p.tile_at(longitude_to_tile_x(lon, z), latitude_to_tile_y(lat, z));
            if (!t)
                continue;
            pairs.emplace_back(static_cast<std::uint32_t>(*t), static_cast<std::uint32_t>(i));
            int buf[2];
            for (const int rule : a_.poi_rules(i, buf))
                ++poi_histogram_[rule];
        }
    }

    // The placements of a run of outlines, in outline order.
    struct Placed
    {
        Pairs pairs;
        std::vector<std::uint64_t> histogram;
    };

    // Outlines in chunks on every thread, each worker with its own GEOS
    // context (one thread: the caller's); the chunks' placements are taken
    // in order, so the result is the same for any number of threads.
    void place_ways(const IntervalTiles &p, Pairs &pairs)
    {
        const std::size_t ways = in_.way_count();
        // Rounded up, so 1025 outlines make 2 chunks and none make 0.
        const std::size_t chunks = (ways + kWaysPerChunk - 1) / kWaysPerChunk;
        const unsigned threads = worker_count(options_.threads);
        run_ordered_chunks<Placed>(
            chunks, threads,
            [&] {
                struct Own
                {
                    // Declared before `geom`, so it is destroyed after the geometry that is built
                    // on it.
                    std::optional<GeosContext> geos;
                    std::unique_ptr<WayGeometry> geom;
                };
                // The unique_ptr inside cannot be copied; held by a shared_ptr, the state lets the
                // returned lambda be copied and lives as long as the lambda does.
                auto own = std::make_shared<Own>();
                if (threads > 1 && chunks > 1)
                    own->geos.emplace();
                own->geom = std::make_unique<WayGeometry>(own->geos ? *own->geos : geos_);
                return [this, &p, own, ways](std::size_t chunk) {
                    Placed placed;
                    // Counts are kept per chunk, so workers share no counter; they are added up
                    // when the chunk is taken.
                    placed.histogram.assign(rules_.ways.size(), 0);
                    const std::size_t end = std::min(ways, (chunk + 1) * kWaysPerChunk);
                    for (std::size_t w = chunk * kWaysPerChunk; w < end; ++w)
                        place_way(p, w, *own->geom, placed);
                    return placed;
                };
            },
            [&](Placed &placed, std::size_t) {
                // Appending chunk by chunk keeps the pairs in outline order, which to_csr carries
                // over to each tile.
                pairs.insert(pairs.end(), placed.pairs.begin(), placed.pairs.end());
                for (std::size_t r = 0; r < placed.histogram.size(); ++r)
                    way_histogram_[r] += placed.histogram[r];
            });
    }

    // Writes only to `geom` and `placed`, which belong to the calling worker. The keep_going
    // question comes before the rule test, so that outlines without a rule cannot skip it, and it
    // is asked on the thread that places the outline.
    void place_way(const IntervalTiles &p, std::size_t w, WayGeometry &geom, Placed &placed) const
    {
        // Placing a million outlines takes seconds: a stop must not wait for it.
        if (w % kPlacementsBetweenChecks == 0 && options_.keep_going && !options_.keep_going())
            throw Stopped();
        const int rule = a_.way_rule[w];
        if (rule < 0 || rules_.ways[rule].zoom_appear > p.interval.max)
            return;
        // Reads way_start[w + 1] as the end, so the array needs one entry more than there are
        // outlines.
        const std::size_t first = in_.way_start[w];
        geom.assign(&a_.lat[first], &a_.lon[first], in_.way_start[w + 1] - first);
        // The candidates come from the bounding box alone, which can cover tiles that the outline
        // itself misses; the test against the enlarged box decides.
        for_each_candidate(p, geom.bounds(), [&](int x, int y) {
            if (geom.intersects(p.boxes.box(x, y))) {
                // tile_at() has a value here because for_each_candidate stays within the grid.
                placed.pairs.emplace_back(static_cast<std::uint32_t>(*p.tile_at(x, y)),
                                          static_cast<std::uint32_t>(w));
                // Counts placements, not outlines: an outline in three tiles adds 3 to its rule.
                ++placed.histogram[static_cast<std::size_t>(rule)];
            }
        });
    }

    // Tiles whose enlarged boxes may reach `b`: the tiles of `b` grown by the
    // enlargement, within the grid.
    template<class F> void for_each_candidate(const IntervalTiles &p, const Box &b, F f) const
    {
        const int m = options_.enlargement_meters;
        const double dlat = latitude_distance(m);
        const Box grown {b.min_lon - longitude_distance(m, b.max_lat), b.min_lat - dlat,
                         b.max_lon + longitude_distance(m, b.min_lat), b.max_lat + dlat};
        const TileRange r = tiles_covering(grown, p.interval.base);
        // Clipped to the grid, so a range wholly outside it runs no loop. The visiting order of
        // the tiles does not matter, as to_csr sorts by tile.
        for (int x = std::max(r.min_x, p.grid.min_x); x <= std::min(r.max_x, p.grid.max_x); ++x)
            for (int y = std::max(r.min_y, p.grid.min_y); y <= std::min(r.max_y, p.grid.max_y); ++y)
                f(x, y);
    }

    const MapInput &in_;
    // assign_tiles appends to `intervals` of this same object while it is referenced here; only
    // the rule and vertex arrays, complete by then, may be read through it.
    const TileAssignment &a_;
    const TagRules &rules_;
    const MapOptions &options_;
    const GeosContext &geos_;
    std::vector<std::uint64_t> way_histogram_;
    std::vector<std::uint64_t> poi_histogram_;
};

// Tags that occur, most placements first, ties in mapping-file order.
TagTable order_tags(const std::vector<std::uint64_t> &histogram)
{
    // For the counts 3, 0, 7, 3 the table's rules are 2, 0, 3 and id_of_rule is 1, -1, 0, 2.
    TagTable t;
    for (std::size_t r = 0; r < histogram.size(); ++r)
        if (histogram[r] > 0)
            t.rules.push_back(static_cast<int>(r));
    // Must be stable: the loop above adds rules in rising order, and ties have to keep it.
    std::stable_sort(t.rules.begin(), t.rules.end(),
                     [&](int a, int b) { return histogram[a] > histogram[b]; });
    t.id_of_rule.assign(histogram.size(), -1);
    for (std::size_t i = 0; i < t.rules.size(); ++i)
        t.id_of_rule[t.rules[i]] = static_cast<int>(i);
    return t;
}

} // namespace

TileAssignment assign_tiles(const MapInput &input, const TagRules &rules, const MapOptions &options,
                            const GeosContext &geos)
{
    TileAssignment a;
    prepare_objects(input, rules, a);
    Assigner assigner(input, a, rules, options, geos);
    for (const ZoomInterval &z : options.intervals)
        a.intervals.push_back(assigner.place(z));
    // One pair of tables serves all intervals, so a tag has the same number in each of them.
    a.poi_tags = order_tags(assigner.poi_histogram());
    a.way_tags = order_tags(assigner.way_histogram());
    return a;
}

} // namespace vellaro::mapwriter
