// The read-back check of a written map against what went into it.
#include "MapVerify.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <tuple>

namespace vellaro::mapwriter {

namespace {

// A 64-bit hash of the fields that identify a point record.
class Hash
{
public:
    // Eats the text eight bytes at a time and then always mixes one closing word, even for an
    // empty text. The closing word holds the 0 to 7 leftover bytes combined with the length, so
    // field boundaries count: the tags "ab", "c" hash differently from "a", "bc". For "abc" the
    // loop does not run and the closing word carries the three bytes and the length 3.
    Hash &add(std::string_view text)
    {
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t v = 0;
            // Copied rather than read through a cast pointer, since the text may start at any
            // address. The word depends on the machine's byte order, which is harmless while both
            // sides of a comparison are hashed in the same run.
            std::memcpy(&v, text.data() + i, 8);
            mix(v);
        }
        std::uint64_t rest = 0;
        if (i < text.size()) // an empty view may have no data at all
            std::memcpy(&rest, text.data() + i, text.size() - i);
        mix(rest ^ (static_cast<std::uint64_t>(text.size()) << 56));
        return *this;
    }
    Hash &add(std::int64_t v)
    {
        mix(static_cast<std::uint64_t>(v));
        return *this;
    }
    std::uint64_t value() const { return h_; }

private:
    // The old state goes into the new one, so the order of the add calls matters: the same fields
    // in another order give another hash.
    void mix(std::uint64_t v)
    {
        // splitmix64's finaliser over the running state and the value.
        std::uint64_t z = h_ ^ (v + 0x9e3779b97f4a7c15ULL + (h_ << 6) + (h_ >> 2));
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        h_ = z ^ (z >> 31);
    }
    std::uint64_t h_ = 0x243f6a8885a308d3ULL;
};

// The key of a point record: where it is, its tags (each "key=value"),
// its name.
template<class Tags>
std::uint64_t poi_key(std::size_t subfile, int x, int y, std::int32_t lat, std::int32_t lon,
                      const Tags &tags, std::string_view name)
{
    // The expected and the read side must both come through here with the tags in the same order,
    // or equal points get different keys.
    Hash h;
    h.add(static_cast<std::int64_t>(subfile) << 48 | static_cast<std::int64_t>(y) << 24 | x);
    // The longitude goes through an unsigned type first; a negative one would otherwise extend its
    // sign over the upper half and wipe out the latitude.
    h.add(static_cast<std::int64_t>(lat) << 32 | static_cast<std::uint32_t>(lon));
    for (const std::string_view t : tags)
        h.add(t);
    return h.add(name).value();
}

// The column (or row) of a grid a coordinate falls in, as
// longitude_to_tile_x (latitude_to_tile_y) gives it, from the grid's edges
// worked out once; the exact formula decides only next to an edge. Points
// come in runs from one tile, so the last answer is tried first.
class TileFinder
{
public:
    // `edges`: rising; tile first + i spans [edges[i], edges[i + 1]).
    TileFinder(std::vector<double> edges, int first, std::function<int(double)> exact)
        : edge_(std::move(edges))
        , first_(first)
        , exact_(std::move(exact))
    {
    }
    // Takes a coordinate in the same sense as the edges. With edges 10, 20, 30 and first 5, the
    // value 25 has 30 as the next greater edge, so it lies in interval 1 and the answer is 6.
    int find(double v)
    {
        constexpr double kNear = 1e-9;
        const auto inside = [&](std::size_t i) {
            // The first test keeps i + 1 within the edges, so the last edge starts no tile. The
            // margin on both sides leaves values next to an edge to the exact formula, where
            // rounding in the edge table could pick the neighbour.
            return i + 1 < edge_.size() && edge_[i] + kNear <= v && v < edge_[i + 1] - kNear;
        };
        if (!inside(last_)) {
            const auto it = std::upper_bound(edge_.begin(), edge_.end(), v);
            // Reached for values before the first edge, past the last one or close to an edge. The
            // exact answer may lie outside the grid, so callers have to test for that; last_ keeps
            // its old value.
            if (it == edge_.begin() || !inside(static_cast<std::size_t>(it - edge_.begin()) - 1))
                return exact_(v);
            last_ = static_cast<std::size_t>(it - edge_.begin()) - 1;
        }
        return first_ + static_cast<int>(last_);
    }

private:
    std::vector<double> edge_;
    int first_;
    std::function<int(double)> exact_;
    std::size_t last_ = 0;
};

TileFinder column_finder(const SubFileInfo &s)
{
    std::vector<double> edges;
    // Runs one past the last column, because n tiles need n + 1 edges. Counting in long long keeps
    // that extra step from overflowing an int.
    for (long long x = s.grid.min_x; x <= s.grid.max_x + 1LL; ++x)
        edges.push_back(tile_x_to_longitude(x, s.base));
    return {std::move(edges), s.grid.min_x,
            [zoom = s.base](double lon) { return longitude_to_tile_x(lon, zoom); }};
}

// Rows by the negated latitude, so that their edges rise.
TileFinder row_finder(const SubFileInfo &s)
{
    // Latitude falls as the row number grows, and the binary search needs rising edges. Callers
    // therefore pass the negated latitude to find, and the lambda turns it back before using the
    // exact formula.
    std::vector<double> edges;
    for (long long y = s.grid.min_y; y <= s.grid.max_y + 1LL; ++y)
        edges.push_back(-tile_y_to_latitude(y, s.base));
    return {std::move(edges), s.grid.min_y,
            [zoom = s.base](double minus_lat) { return latitude_to_tile_y(-minus_lat, zoom); }};
}

std::string degrees(std::int32_t micro)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", from_microdegrees(micro));
    return buf;
}

// The key of each point record the map must hold, in input order (none for
// a point the map must not hold).
std::vector<std::optional<std::uint64_t>>
expected_points(const MapHeader &h, const MapExpectation &e, std::size_t subfile)
{
    // Both e.input and e.rules must be set; check_map compares points only when they are.
    const MapInput &in = *e.input;
    std::vector<int> rule_of_tag(in.tags.size());
    // Looks up each distinct tag once instead of once per point. A negative entry marks a tag
    // without a rule.
    for (std::size_t t = 0; t < in.tags.size(); ++t)
        rule_of_tag[t] = rule_for(e.rules->pois, in.tags[t]);
    std::vector<std::string> tag_text;
    for (const TagRule &r : e.rules->pois)
        tag_text.push_back(r.key + "=" + r.value);
    std::vector<std::optional<std::uint64_t>> keys(in.pois.size());
    const SubFileInfo &sf = h.subfiles[subfile];
    TileFinder columns = column_finder(sf);
    TileFinder rows = row_finder(sf);
    for (std::size_t i = 0; i < in.pois.size(); ++i) {
        const MapInput::Poi &p = in.pois[i];
        // Its tags' rules in rule order, as the writers keep them.
        int rules[2];
        std::size_t n = 0;
        int zoom = 127;
        for (const std::uint16_t t : {p.tag, p.second_tag}) {
            // A tag index past the end of the tag list counts as no tag at all.
            const int rule = t < rule_of_tag.size() ? rule_of_tag[t] : -1;
            if (rule < 0)
                continue;
            rules[n++] = rule;
            // The point appears as soon as the first of its tags does: with tags appearing at zoom
            // 12 and 14 it counts as 12.
            zoom = std::min(zoom, e.rules->pois[static_cast<std::size_t>(rule)].zoom_appear);
        }
        // Only the upper end of the sub-file's zoom range is tested. A point appearing below
        // sf.min still belongs in this sub-file, so one point can be expected in several.
        if (n == 0 || zoom > sf.max)
            continue;
        if (n == 2 && rules[1] < rules[0])
            std::swap(rules[0], rules[1]);
        // The tile is found from the rounded microdegrees, not from the input's own value, because
        // the rounded position is what the map stores. Close to a tile edge the two could fall in
        // different tiles.
        const std::int32_t lat = to_microdegrees(p.lat);
        const std::int32_t lon = to_microdegrees(p.lon);
        const int x = columns.find(from_microdegrees(lon));
        const int y = rows.find(-from_microdegrees(lat));
        if (!sf.grid.contains(x, y))
            continue;
        std::string_view tags[2];
        for (std::size_t k = 0; k < n; ++k)
            tags[k] = tag_text[static_cast<std::size_t>(rules[k])];
        // Stored under the point's input index, which compare_points uses to get back from a
        // missing key to the point's name.
        keys[i]
            = poi_key(subfile, x, y, lat, lon, std::span<const std::string_view>(tags, n), p.name);
    }
    return keys;
}

struct TileCount
{
    std::uint64_t key; // subfile, row, column: file order
    std::uint32_t ways;
    std::uint32_t pieces;
};

std::uint64_t tile_key(std::size_t subfile, int x, int y)
{
    // Comparing two keys as numbers compares sub-file, then row, then column: row 2, column 1
    // gives 33,554,433, below row 3, column 0 with 50,331,648.
    return (static_cast<std::uint64_t>(subfile) << 48) | (static_cast<std::uint64_t>(y) << 24)
        | static_cast<std::uint64_t>(x);
}

void compare_points(const MapHeader &h, const MapExpectation &e, std::vector<std::uint64_t> &read,
                    MapCheck &out)
{
    std::vector<std::uint64_t> expected;
    for (std::size_t s = 0; s < h.subfiles.size(); ++s)
        for (const std::optional<std::uint64_t> &k : expected_points(h, e, s))
            if (k)
                expected.push_back(*k);
    // Equal multisets of keys have equal sums of two different functions of
    // the keys; only when they differ is it worth sorting out what differs.
    const auto fingerprint = [](const std::vector<std::uint64_t> &keys) {
        // The sums wrap around and do not depend on order, so the usual case of a matching map
        // needs no sorting.
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        for (const std::uint64_t k : keys) {
            a += k;
            b += Hash().add(static_cast<std::int64_t>(k)).value();
        }
        return std::make_tuple(keys.size(), a, b);
    };
    if (fingerprint(expected) == fingerprint(read))
        return;
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    std::size_t missing = 0;
    std::size_t extra = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    // Walks both sorted lists together, pairing equal keys one to one so that duplicates count.
    // Expected 3, 5, 5 against read 3, 5, 9 gives one missing (the second 5) and one extra (the
    // 9).
    while (i < expected.size() || j < read.size()) {
        if (j == read.size() || (i < expected.size() && expected[i] < read[j])) {
            ++missing;
            ++i;
        } else if (i == expected.size() || read[j] < expected[i]) {
            ++extra;
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    // A point to name: the first one in input order that the map lacks.
    std::optional<std::size_t> example;
    for (std::size_t s = 0; s < h.subfiles.size() && missing > 0 && !example; ++s) {
        const auto keys = expected_points(h, e, s);
        // Needs `read` sorted, as done above. A key expected twice but read once is found here, so
        // the message may come without an example.
        for (std::size_t k = 0; k < keys.size() && !example; ++k)
            if (keys[k] && !std::binary_search(read.begin(), read.end(), *keys[k]))
                example = k;
    }
    if (missing > 0) {
        std::string line = "표시 점 " + group_digits(missing) + "개가 지도에 없습니다";
        if (example) {
            const MapInput::Poi &p = e.input->pois[*example];
            line += " (예: '" + p.name + "', 북위 " + degrees(to_microdegrees(p.lat)) + "° 동경 "
                + degrees(to_microdegrees(p.lon)) + "°)";
        }
        out.problems.push_back(line);
    }
    if (extra > 0)
        out.problems.push_back("넣지 않은 점이나 두 번 들어간 점 " + group_digits(extra)
                               + "개가 지도에 있습니다");
}

// Merges two lists that must both already rise by tile_key; nothing here sorts them.
void compare_ways(const MapExpectation &e, const std::vector<TileCount> &read, MapCheck &out)
{
    std::vector<TileCount> expected;
    expected.reserve(e.tiles->size());
    for (const TileTally &t : *e.tiles)
        expected.push_back({tile_key(t.subfile, t.x, t.y), t.ways, t.pieces});
    std::size_t fewer = 0, fewer_tiles = 0, more = 0, more_tiles = 0, pieces_tiles = 0;
    // Shortages and surpluses add up separately, so a way lost in one tile is not hidden by one
    // too many in another. Pieces are compared only where the way counts agree, as a different
    // count already explains them.
    const auto differ = [&](const TileCount &want, const TileCount &got) {
        if (got.ways < want.ways) {
            fewer += want.ways - got.ways;
            ++fewer_tiles;
        } else if (got.ways > want.ways) {
            more += got.ways - want.ways;
            ++more_tiles;
        } else if (e.pieces && got.pieces != want.pieces) {
            ++pieces_tiles;
        }
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < expected.size() || j < read.size()) {
        if (j == read.size() || (i < expected.size() && expected[i].key < read[j].key)) {
            // A tile that was not read counts as holding nothing. If it was expected to hold only
            // points, no ways are missing and nothing is reported.
            differ(expected[i], {expected[i].key, 0, 0});
            ++i;
        } else if (i == expected.size() || read[j].key < expected[i].key) {
            differ({read[j].key, 0, 0}, read[j]);
            ++j;
        } else {
            differ(expected[i], read[j]);
            ++i;
            ++j;
        }
    }
    if (fewer > 0)
        out.problems.push_back("선 " + group_digits(fewer) + "개가 지도에 없습니다 (타일 "
                               + group_digits(fewer_tiles) + "개)");
    if (more > 0)
        out.problems.push_back("넣지 않은 선 " + group_digits(more) + "개가 지도에 있습니다 (타일 "
                               + group_digits(more_tiles) + "개)");
    if (pieces_tiles > 0)
        out.problems.push_back("타일 " + group_digits(pieces_tiles)
                               + "개에서 선 조각 수가 예상과 다릅니다");
}

} // namespace

MapCheck check_map(const std::filesystem::path &map, const MapExpectation *expected,
                   const KeepGoing &keep_going)
{
    constexpr std::size_t kTilesBetweenQuestions = 64;
    MapCheck out;
    std::optional<MapReader> reader;
    try {
        reader.emplace(map);
    } catch (const MapReadError &e) {
        // A refused header ends the check with `readable` still false; other exceptions pass on to
        // the caller.
        out.problems.emplace_back(e.what());
        return out;
    }
    const MapHeader &h = reader->header();
    const bool points = expected && expected->input && expected->rules;
    std::vector<std::uint64_t> read_points;
    std::vector<TileCount> read_ways;
    // The nodes of the outlines are checked, not kept: the comparison needs
    // the records per tile alone.
    const std::vector<TileFault> faults = reader->read_tiles(
        [&](const ReadTile &t) {
            // Asked at the 64th decoded tile, the 128th and so on, so a map with fewer tiles never
            // asks.
            if (++out.tiles % kTilesBetweenQuestions == 0 && keep_going && !keep_going())
                throw Stopped();
            out.pois += t.pois.size();
            out.ways += t.ways.size();
            if (points) {
                for (const ReadPoi &p : t.pois) {
                    // Fifteen is also the capacity of TagIds, so the loop cannot run past the
                    // array.
                    std::string_view tags[15];
                    std::size_t n = 0;
                    for (const std::uint16_t id : p.tags)
                        tags[n++] = h.poi_tags[id];
                    read_points.push_back(poi_key(t.subfile, t.x, t.y, p.lat, p.lon,
                                                  std::span<const std::string_view>(tags, n),
                                                  p.name));
                }
            }
            std::uint32_t pieces = 0;
            for (const ReadWay &w : t.ways)
                pieces += static_cast<std::uint32_t>(w.block_count());
            read_ways.push_back(
                {tile_key(t.subfile, t.x, t.y), static_cast<std::uint32_t>(t.ways.size()), pieces});
        },
        false);
    if (!faults.empty()) {
        // Only the first fault is described; the others are just counted. The comparisons below
        // still run, so the contents of an unreadable tile are also reported as missing.
        const TileFault &f = faults.front();
        out.problems.push_back("타일 " + group_digits(faults.size())
                               + "개를 읽을 수 없습니다: " + describe(f) + " (확대 수준 "
                               + std::to_string(h.subfiles[f.subfile].base) + "의 타일 "
                               + std::to_string(f.x) + "/" + std::to_string(f.y) + ")");
    }
    out.readable = faults.empty();
    if (points)
        compare_points(h, *expected, read_points, out);
    if (expected && expected->tiles)
        compare_ways(*expected, read_ways, out);
    return out;
}

} // namespace vellaro::mapwriter
