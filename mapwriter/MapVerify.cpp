// The read-back check of a written map against what went into it.
#include "MapVerify.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace vellaro::mapwriter {

namespace {

// FNV-1a over the fields that identify a point record.
class Hash
{
public:
    Hash &add(std::string_view s)
    {
        for (const char c : s)
            byte(static_cast<std::uint8_t>(c));
        byte(0xff); // ends the field
        return *this;
    }
    Hash &add(std::int64_t v)
    {
        for (int i = 0; i < 8; ++i)
            byte(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
        return *this;
    }
    std::uint64_t value() const { return h_; }

private:
    void byte(std::uint8_t b)
    {
        h_ ^= b;
        h_ *= 1099511628211ULL;
    }
    std::uint64_t h_ = 14695981039346656037ULL;
};

std::uint64_t poi_key(std::size_t subfile, int x, int y, std::int32_t lat, std::int32_t lon,
                      std::string_view tag, std::string_view name)
{
    return Hash()
        .add(static_cast<std::int64_t>(subfile))
        .add(x)
        .add(y)
        .add(lat)
        .add(lon)
        .add(tag)
        .add(name)
        .value();
}

int rule_for(const std::vector<TagRule> &rules, const Tag &tag)
{
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (rules[i].key == tag.key && rules[i].value == tag.value)
            return static_cast<int>(i);
    return -1;
}

std::string degrees(std::int32_t micro)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", from_microdegrees(micro));
    return buf;
}

// The point records the map must hold, keyed, with the input point of each.
std::vector<std::pair<std::uint64_t, std::size_t>> expected_points(const MapHeader &h,
                                                                   const MapExpectation &e)
{
    const MapInput &in = *e.input;
    std::vector<int> rule_of_tag(in.tags.size());
    for (std::size_t t = 0; t < in.tags.size(); ++t)
        rule_of_tag[t] = rule_for(e.rules->pois, in.tags[t]);
    std::vector<std::pair<std::uint64_t, std::size_t>> keys;
    keys.reserve(in.pois.size());
    for (std::size_t s = 0; s < h.subfiles.size(); ++s) {
        const SubFileInfo &sf = h.subfiles[s];
        for (std::size_t i = 0; i < in.pois.size(); ++i) {
            const MapInput::Poi &p = in.pois[i];
            const int rule = p.tag < rule_of_tag.size() ? rule_of_tag[p.tag] : -1;
            if (rule < 0 || e.rules->pois[static_cast<std::size_t>(rule)].zoom_appear > sf.max)
                continue;
            const std::int32_t lat = to_microdegrees(p.lat);
            const std::int32_t lon = to_microdegrees(p.lon);
            const int x = longitude_to_tile_x(from_microdegrees(lon), sf.base);
            const int y = latitude_to_tile_y(from_microdegrees(lat), sf.base);
            if (!sf.grid.contains(x, y))
                continue;
            const TagRule &r = e.rules->pois[static_cast<std::size_t>(rule)];
            keys.emplace_back(poi_key(s, x, y, lat, lon, r.key + "=" + r.value, p.name), i);
        }
    }
    std::sort(keys.begin(), keys.end());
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
    return (static_cast<std::uint64_t>(subfile) << 48) | (static_cast<std::uint64_t>(y) << 24)
        | static_cast<std::uint64_t>(x);
}

void compare_points(const MapHeader &h, const MapExpectation &e, std::vector<std::uint64_t> &read,
                    MapCheck &out)
{
    const auto expected = expected_points(h, e);
    std::sort(read.begin(), read.end());
    std::size_t missing = 0;
    std::size_t extra = 0;
    std::optional<std::size_t> example;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < expected.size() || j < read.size()) {
        if (j == read.size() || (i < expected.size() && expected[i].first < read[j])) {
            if (!example)
                example = expected[i].second;
            ++missing;
            ++i;
        } else if (i == expected.size() || read[j] < expected[i].first) {
            ++extra;
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    if (missing > 0) {
        const MapInput::Poi &p = e.input->pois[*example];
        out.problems.push_back("표시 점 " + group_digits(missing) + "개가 지도에 없습니다 (예: '"
                               + p.name + "', 북위 " + degrees(to_microdegrees(p.lat)) + "° 동경 "
                               + degrees(to_microdegrees(p.lon)) + "°)");
    }
    if (extra > 0)
        out.problems.push_back("넣지 않은 점이나 두 번 들어간 점 " + group_digits(extra)
                               + "개가 지도에 있습니다");
}

void compare_ways(const MapExpectation &e, const std::vector<TileCount> &read, MapCheck &out)
{
    std::vector<TileCount> expected;
    expected.reserve(e.tiles->size());
    for (const TileTally &t : *e.tiles)
        expected.push_back({tile_key(t.subfile, t.x, t.y), t.ways, t.pieces});
    std::size_t fewer = 0, fewer_tiles = 0, more = 0, more_tiles = 0, pieces_tiles = 0;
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
                   const std::function<bool()> &keep_going)
{
    constexpr std::size_t kTilesBetweenQuestions = 64;
    MapCheck out;
    std::optional<MapReader> reader;
    try {
        reader.emplace(map);
    } catch (const MapReadError &e) {
        out.problems.emplace_back(e.what());
        return out;
    }
    const MapHeader &h = reader->header();
    const bool points = expected && expected->input && expected->rules;
    std::vector<std::uint64_t> read_points;
    std::vector<TileCount> read_ways;
    const std::vector<TileFault> faults = reader->read_tiles([&](const ReadTile &t) {
        if (++out.tiles % kTilesBetweenQuestions == 0 && keep_going && !keep_going())
            throw MapCheckStopped();
        out.pois += t.pois.size();
        out.ways += t.ways.size();
        if (points) {
            for (const ReadPoi &p : t.pois) {
                std::string tags;
                for (const std::uint32_t id : p.tags)
                    tags += (tags.empty() ? "" : ";") + h.poi_tags[id];
                read_points.push_back(poi_key(t.subfile, t.x, t.y, p.lat, p.lon, tags, p.name));
            }
        }
        std::uint32_t pieces = 0;
        for (const ReadWay &w : t.ways)
            pieces += static_cast<std::uint32_t>(w.block_count());
        read_ways.push_back(
            {tile_key(t.subfile, t.x, t.y), static_cast<std::uint32_t>(t.ways.size()), pieces});
    });
    if (!faults.empty()) {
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
