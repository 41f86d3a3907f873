// MapDump.java's tile queries answered by the built-in map reader.
#include "ReaderDump.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace vellaro::test {

using namespace mapwriter;

namespace {

constexpr double kMaxMercatorLat = 85.05112877980659;

// A box in degrees with the Mapsforge reader's inclusive tests.
struct Bounds
{
    // Brace initialisers below rely on this order: both minimums first, latitude before longitude.
    double min_lat, min_lon, max_lat, max_lon;
    bool contains(double lat, double lon) const
    {
        // A point on the edge shared by two tiles lies in both, so it is reported for each of
        // them.
        return min_lat <= lat && max_lat >= lat && min_lon <= lon && max_lon >= lon;
    }
    bool intersects(const Bounds &o) const
    {
        // Boxes that merely touch also intersect, because only a strict gap on one side rules it
        // out.
        return !(max_lat < o.min_lat || min_lat > o.max_lat || max_lon < o.min_lon
                 || min_lon > o.max_lon);
    }
    Bounds extend_meters(int meters) const
    {
        const double v = latitude_distance(meters);
        // A metre spans more degrees of longitude the farther it is from the equator, so the
        // latitude farthest from it gives a margin wide enough for the whole box.
        const double h = longitude_distance(meters, std::max(std::abs(min_lat), std::abs(max_lat)));
        return {std::max(-kMaxMercatorLat, min_lat - v), std::max(-180.0, min_lon - h),
                std::min(kMaxMercatorLat, max_lat + v), std::min(180.0, max_lon + h)};
    }
};

Bounds tile_bounds(long long x, long long y, int z)
{
    // Tile rows count southward, so the lower edge of row y is the upper edge of row y + 1.
    return {std::max(-kMaxMercatorLat, tile_y_to_latitude(y + 1, z)),
            std::max(-180.0, tile_x_to_longitude(x, z)),
            std::min(kMaxMercatorLat, tile_y_to_latitude(y, z)),
            std::min(180.0, tile_x_to_longitude(x + 1, z))};
}

// Gives the quarter of the base tile that a tile one zoom deeper covers. The 16 bits are a 4 by 4
// grid read row by row from bit 15, so 0xcc00 is the left two columns of the top two rows, taken
// when x and y are both even.
int first_level_bitmask(long long x, long long y)
{
    if (y % 2 == 0)
        return x % 2 == 0 ? 0xcc00 : 0x3300;
    return x % 2 == 0 ? 0x00cc : 0x0033;
}

// Finds the grid cell holding a tile that lies zoom_difference levels below its base tile, which
// must be at least 1. Deeper tiles are first reduced to their ancestor two levels below the base.
// For x 13, y 6 and difference 3, sx is 6 and sy is 3, so the cell is column 2 of row 3 and the
// result is 1 << 1.
int tile_bitmask(long long x, long long y, int zoom_difference)
{
    if (zoom_difference == 1)
        return first_level_bitmask(x, y);
    const long long sx = x >> (zoom_difference - 2);
    const long long sy = y >> (zoom_difference - 2);
    return 1 << (15 - static_cast<int>(4 * (sy % 4) + (sx % 4)));
}

std::string joined(std::vector<std::string> parts)
{
    // Sorting makes the text independent of the order in which tags are stored.
    std::sort(parts.begin(), parts.end());
    std::string s;
    for (const std::string &p : parts)
        s += (s.empty() ? "" : ";") + p;
    // Spaces separate the fields of a dump line, so none may remain inside the tags: "name=A B"
    // becomes "name=A_B".
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

long long micro(double degrees)
{
    return std::llround(degrees * 1e6);
}

using LatLong = std::pair<double, double>;

// A ring's nodes as the Mapsforge reader computes them in doubles from the
// stored differences.
std::vector<LatLong> ring_nodes(const ReadTile &t, const ReadRing &r, bool double_delta,
                                double tile_lat, double tile_lon)
{
    std::vector<LatLong> out;
    // r.first counts nodes, while coords is a flat list of latitude and longitude pairs, hence the
    // factor 2.
    const std::int32_t *c = t.coords.data() + 2 * static_cast<std::size_t>(r.first);
    double lat = tile_lat + from_microdegrees(c[0] - t.origin_lat);
    double lon = tile_lon + from_microdegrees(c[1] - t.origin_lon);
    out.emplace_back(lat, lon);
    std::int32_t prev_dlat = 0;
    std::int32_t prev_dlon = 0;
    double single_lat = 0;
    double single_lon = 0;
    for (std::uint32_t i = 1; i < r.nodes; ++i) {
        const std::size_t at = 2 * std::size_t {i};
        const std::int32_t dlat = c[at] - c[at - 2];
        const std::int32_t dlon = c[at + 1] - c[at - 1];
        // Adds up differences of differences, keeping the current step in single_lat and
        // single_lon. Latitude steps of 5, 7 and 4 arrive as 5, 2 and -3 and sum back to 5, 7 and
        // 4. The sum equals the plain one in exact arithmetic, but doubles may round differently,
        // so the way's own encoding decides the branch.
        if (double_delta) {
            single_lat = from_microdegrees(dlat - prev_dlat) + single_lat;
            single_lon = from_microdegrees(dlon - prev_dlon) + single_lon;
            lat = lat + single_lat;
            lon = lon + single_lon;
        } else {
            lat = lat + from_microdegrees(dlat);
            lon = lon + from_microdegrees(dlon);
        }
        prev_dlat = dlat;
        prev_dlon = dlon;
        out.emplace_back(lat, lon);
    }
    return out;
}

// Accepts a way as soon as one node lies in the box, and otherwise compares the bounding box of
// all its nodes. The second step keeps ways that cross the box without a node in it, but also ways
// that pass near it and only overlap by their bounding box.
bool intersects_area(const Bounds &b, const std::vector<std::vector<LatLong>> &rings)
{
    if (rings.empty() || rings[0].empty())
        return false;
    for (const auto &ring : rings)
        for (const auto &[lat, lon] : ring)
            if (b.contains(lat, lon))
                return true;
    // Starting from a real node avoids artificial extremes that could stretch the area.
    Bounds area {rings[0][0].first, rings[0][0].second, rings[0][0].first, rings[0][0].second};
    for (const auto &ring : rings)
        for (const auto &[lat, lon] : ring) {
            area.min_lat = std::min(area.min_lat, lat);
            area.max_lat = std::max(area.max_lat, lat);
            area.min_lon = std::min(area.min_lon, lon);
            area.max_lon = std::max(area.max_lon, lon);
        }
    return b.intersects(area);
}

} // namespace

// Returns sorted, distinct lines: P for a point of interest, S for a way segment and W for the
// number of way blocks of a tile. On failure the result is one line with the reason instead.
std::vector<std::string> reader_dump_map(const std::filesystem::path &map, double min_lat,
                                         double min_lon, double max_lat, double max_lon,
                                         int min_zoom, int max_zoom)
{
    // Optional so that the reader can be built inside the try block and still be used after it.
    std::optional<MapReader> reader;
    try {
        reader.emplace(map);
    } catch (const std::exception &e) {
        return {std::string("ReaderDump failed: ") + e.what()};
    }
    const MapHeader &h = reader->header();
    std::map<std::tuple<std::size_t, int, int>, ReadTile> tiles;
    const std::vector<TileFault> faults = reader->read_tiles(
        [&](const ReadTile &t) { tiles.emplace(std::make_tuple(t.subfile, t.x, t.y), t); });
    // One faulty tile discards the whole dump, so a partial result cannot pass for a complete one.
    if (!faults.empty())
        return {"ReaderDump failed: " + describe(faults.front())};

    // The two start at opposite extremes so that the first sub-file replaces both.
    int map_min = 127;
    int map_max = -128;
    for (const SubFileInfo &s : h.subfiles) {
        map_min = std::min(map_min, s.min);
        map_max = std::max(map_max, s.max);
    }
    // The set drops repeats, such as a segment stored in several base tiles and met more than once
    // for the same queried tile.
    std::set<std::string> lines;
    for (int z = min_zoom; z <= max_zoom; ++z) {
        const int x0 = longitude_to_tile_x(min_lon, z);
        const int x1 = longitude_to_tile_x(max_lon, z);
        // The northern latitude gives the smaller row, so y0 comes from max_lat.
        const int y0 = latitude_to_tile_y(max_lat, z);
        const int y1 = latitude_to_tile_y(min_lat, z);
        // Zooms outside the map's range use the data of its nearest zoom, while tile numbers and
        // boxes keep the requested z.
        const int q = std::clamp(z, map_min, map_max);
        std::optional<std::size_t> sub;
        for (std::size_t i = 0; i < h.subfiles.size(); ++i)
            if (h.subfiles[i].min <= q && q <= h.subfiles[i].max)
                sub = i;
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                const std::string where
                    = std::to_string(z) + " " + std::to_string(x) + " " + std::to_string(y);
                std::size_t ways = 0;
                if (!sub) {
                    // A tile without a matching sub-file still gets its count line, so every
                    // queried tile appears in the dump.
                    lines.insert("W " + where + " 0");
                    continue;
                }
                const SubFileInfo &s = h.subfiles[*sub];
                long long bx0 = x, bx1 = x, by0 = y, by1 = y;
                bool use_bitmask = false;
                int bitmask = 0;
                // A tile above the base zoom covers a square of base tiles. With base 14 and z 12,
                // d is 2 and x 5 covers columns 20 to 23.
                if (z < s.base) {
                    const int d = s.base - z;
                    bx0 = static_cast<long long>(x) << d;
                    by0 = static_cast<long long>(y) << d;
                    bx1 = bx0 + (1LL << d) - 1;
                    by1 = by0 + (1LL << d) - 1;
                } else if (z > s.base) {
                    // A tile below the base zoom lies inside one base tile, and the bitmask picks
                    // out the part of it that it covers.
                    const int d = z - s.base;
                    bx0 = bx1 = x >> d;
                    by0 = by1 = y >> d;
                    use_bitmask = true;
                    bitmask = tile_bitmask(x, y, d);
                }
                // Depends on the clamped zoom, not on z: if the map ends at its base zoom 14, a
                // query at 16 has q 14, so the bitmask applies but the position filter does not.
                const bool filter = q > s.base;
                const Bounds box = tile_bounds(x, y, z);
                // Ways are tested against a box 20 metres larger on each side, points of interest
                // against the exact tile.
                const Bounds way_box = box.extend_meters(20);
                // Counts are kept per zoom from s.min on; q lies within the sub-file's range, so
                // the index cannot be negative.
                const std::size_t row = static_cast<std::size_t>(q - s.min);
                // Cutting the range to the grid avoids looking up base tiles the sub-file does not
                // have.
                for (long long by = std::max(by0, static_cast<long long>(s.grid.min_y));
                     by <= std::min(by1, static_cast<long long>(s.grid.max_y)); ++by) {
                    for (long long bx = std::max(bx0, static_cast<long long>(s.grid.min_x));
                         bx <= std::min(bx1, static_cast<long long>(s.grid.max_x)); ++bx) {
                        const auto it = tiles.find(
                            std::make_tuple(*sub, static_cast<int>(bx), static_cast<int>(by)));
                        if (it == tiles.end())
                            continue;
                        const ReadTile &t = it->second;
                        // Stored offsets are relative to the base tile, so its corner is computed
                        // at s.base rather than at z.
                        const double tile_lat = tile_y_to_latitude(by, s.base);
                        const double tile_lon = tile_x_to_longitude(bx, s.base);
                        std::size_t pois = 0;
                        std::size_t way_count = 0;
                        // Items are ordered by the zoom at which they first appear, so a zoom
                        // shows a prefix of the list. With row_pois 2, 0, 3 and row 2, the first 5
                        // are used.
                        for (std::size_t r = 0; r <= row; ++r) {
                            pois += t.row_pois[r];
                            way_count += t.row_ways[r];
                        }
                        for (std::size_t i = 0; i < pois; ++i) {
                            const ReadPoi &p = t.pois[i];
                            const double lat = tile_lat + from_microdegrees(p.lat - t.origin_lat);
                            const double lon = tile_lon + from_microdegrees(p.lon - t.origin_lon);
                            if (filter && !box.contains(lat, lon))
                                continue;
                            std::vector<std::string> tags;
                            for (const std::uint32_t id : p.tags)
                                tags.push_back(h.poi_tags[id]);
                            if (!p.name.empty())
                                tags.push_back("name=" + std::string(p.name));
                            lines.insert("P " + where + " " + joined(tags) + " "
                                         + std::to_string(micro(lat)) + " "
                                         + std::to_string(micro(lon)));
                        }
                        for (std::size_t i = 0; i < way_count; ++i) {
                            const ReadWay &w = t.ways[i];
                            // A way whose bitmap shares no bit with the tile's mask does not touch
                            // this part of the base tile.
                            if (use_bitmask && (bitmask & w.bitmap) == 0)
                                continue;
                            std::vector<std::string> tags;
                            for (const std::uint32_t id : w.tags)
                                tags.push_back(h.way_tags[id]);
                            if (!w.name.empty())
                                tags.push_back("name=" + std::string(w.name));
                            const std::string tag_text = joined(tags);
                            for (std::size_t b = 0; b < w.block_count(); ++b) {
                                std::vector<std::vector<LatLong>> rings;
                                // The range of rings is half open, so last itself is not part of
                                // the block.
                                const auto [first, last] = t.rings_of_block(w, b);
                                for (std::uint32_t r = first; r < last; ++r)
                                    rings.push_back(ring_nodes(t, t.rings[r], w.double_delta,
                                                               tile_lat, tile_lon));
                                if (filter && !intersects_area(way_box, rings))
                                    continue;
                                // Counts blocks rather than ways, and unlike the lines in the set,
                                // a block met again in another base tile counts again.
                                ++ways;
                                for (const auto &ring : rings) {
                                    // Starting at 1 pairs each node with the one before it; a ring
                                    // of a single node yields no segment.
                                    for (std::size_t n = 1; n < ring.size(); ++n) {
                                        long long a0 = micro(ring[n - 1].first);
                                        long long a1 = micro(ring[n - 1].second);
                                        long long b0 = micro(ring[n].first);
                                        long long b1 = micro(ring[n].second);
                                        // Puts the smaller end first, so a segment gives the same
                                        // line whichever way it is drawn. Both coordinates are
                                        // swapped together to keep each end intact.
                                        if (a0 > b0 || (a0 == b0 && a1 > b1)) {
                                            std::swap(a0, b0);
                                            std::swap(a1, b1);
                                        }
                                        std::string line = "S ";
                                        line += where;
                                        line += " ";
                                        line += tag_text;
                                        for (const long long v : {a0, a1, b0, b1})
                                            line += " " + std::to_string(v);
                                        lines.insert(line);
                                    }
                                }
                            }
                        }
                    }
                }
                // Written once all base tiles of the queried tile have been visited, since the
                // count runs across them.
                lines.insert("W " + where + " " + std::to_string(ways));
            }
        }
    }
    return {lines.begin(), lines.end()};
}

} // namespace vellaro::test
