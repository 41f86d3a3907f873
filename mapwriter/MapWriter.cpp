// The built-in Mapsforge map writer: tile assignment, tile blocks, header and index.
#include "MapWriter.h"

#include "MapEncoding.h"
#include "MapFormat.h"
#include "OrderedChunks.h"
#include "TileMath.h"
#include "WayGeometry.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace vellaro::mapwriter {

void MapInput::add_way(const double *lat, const double *lon, std::size_t n, std::uint16_t tag)
{
    way_lat.insert(way_lat.end(), lat, lat + n);
    way_lon.insert(way_lon.end(), lon, lon + n);
    way_start.push_back(way_lat.size());
    way_tag.push_back(tag);
}

namespace {

using format::kHeaderCreatedBy;
using format::kMagic;
constexpr std::uint8_t kDefaultLayer = 5;
// Objects of a zoom level above every interval's maximum are never placed.
constexpr int kNeverShown = 127;

// --------------------------------------------------------------- objects

// Objects with their mapped tag, zoom level and microdegree coordinates.
struct Objects
{
    // Per way: rule index in TagRules::ways (or -1: dropped) and zoom.
    std::vector<int> way_rule;
    std::vector<int> poi_rule;
    // Way vertices in microdegrees, parallel to MapInput's arrays.
    std::vector<std::int32_t> lat;
    std::vector<std::int32_t> lon;
};

// Index of the first rule for `tag`, or -1.
int rule_for(const std::vector<TagRule> &rules, const Tag &tag)
{
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].key == tag.key && rules[i].value == tag.value)
            return static_cast<int>(i);
    }
    return -1;
}

Objects prepare_objects(const MapInput &in, const TagRules &rules)
{
    Objects o;
    std::vector<int> way_rule_of_tag(in.tags.size());
    std::vector<int> poi_rule_of_tag(in.tags.size());
    for (std::size_t t = 0; t < in.tags.size(); ++t) {
        way_rule_of_tag[t] = rule_for(rules.ways, in.tags[t]);
        poi_rule_of_tag[t] = rule_for(rules.pois, in.tags[t]);
    }
    const auto rule_of = [](const std::vector<int> &table, std::uint16_t tag) {
        return tag < table.size() ? table[tag] : -1;
    };
    o.way_rule.reserve(in.way_count());
    for (const std::uint16_t tag : in.way_tag)
        o.way_rule.push_back(rule_of(way_rule_of_tag, tag));
    o.poi_rule.reserve(in.pois.size());
    for (const MapInput::Poi &p : in.pois)
        o.poi_rule.push_back(rule_of(poi_rule_of_tag, p.tag));
    // The OSM reader takes the file's degrees to microdegrees for nodes.
    o.lat.resize(in.way_lat.size());
    o.lon.resize(in.way_lon.size());
    for (std::size_t i = 0; i < in.way_lat.size(); ++i) {
        o.lat[i] = to_microdegrees(in.way_lat[i]);
        o.lon[i] = to_microdegrees(in.way_lon[i]);
    }
    return o;
}

// --------------------------------------------------------------- object order

// Sorts a tile's objects (given in the order the Java writer adds them) into
// the order its HashSet gives them back.
template<class IdOf> void java_set_order(std::vector<std::uint32_t> &objects, IdOf id_of)
{
    const std::size_t n = objects.size();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keyed(n);
    for (std::size_t i = 0; i < n; ++i)
        keyed[i] = {java_hash_bucket(id_of(objects[i]), n), objects[i]};
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i < n; ++i)
        objects[i] = keyed[i].second;
}

// --------------------------------------------------------------- tile assignment

// The objects placed in each tile of one interval's grid, tile by tile.
struct Placement
{
    ZoomInterval interval;
    TileRange grid;
    GridBoxes boxes;
    // CSR: objects of tile t are [first[t], first[t + 1]).
    std::vector<std::uint32_t> poi_first;
    std::vector<std::uint32_t> poi_ids;
    std::vector<std::uint32_t> way_first;
    std::vector<std::uint32_t> way_ids;

    std::size_t tile_count() const
    {
        return static_cast<std::size_t>(grid.width()) * grid.height();
    }
    long long tile_x(std::size_t t) const
    {
        return grid.min_x + static_cast<long long>(t % grid.width());
    }
    long long tile_y(std::size_t t) const
    {
        return grid.min_y + static_cast<long long>(t / grid.width());
    }
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>; // (tile, object)

void to_csr(Pairs &pairs, std::size_t tiles, std::vector<std::uint32_t> &first,
            std::vector<std::uint32_t> &ids)
{
    first.assign(tiles + 1, 0);
    for (const auto &p : pairs)
        ++first[p.first + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    ids.resize(pairs.size());
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (const auto &p : pairs)
        ids[next[p.first]++] = p.second;
    Pairs().swap(pairs);
}

// Outlines placed between two asks whether the build goes on.
constexpr std::size_t kPlacementsBetweenChecks = 4096;

class Assigner
{
public:
    Assigner(const MapInput &in, const Objects &objects, const TagRules &rules,
             const MapOptions &options, const GeosContext &geos)
        : in_(in)
        , objects_(objects)
        , rules_(rules)
        , options_(options)
        , geos_(geos)
        , geom_(geos)
        , way_histogram_(rules.ways.size(), 0)
        , poi_histogram_(rules.pois.size(), 0)
    {
    }

    Placement place(const ZoomInterval &interval)
    {
        Placement p;
        p.interval = interval;
        const Box area {options_.min_lon, options_.min_lat, options_.max_lon, options_.max_lat};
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
    void place_pois(const Placement &p, Pairs &pairs)
    {
        const int z = p.interval.base;
        for (std::size_t i = 0; i < in_.pois.size(); ++i) {
            const int rule = objects_.poi_rule[i];
            if (rule < 0 || rules_.pois[rule].zoom_appear > p.interval.max)
                continue;
            const double lat = from_microdegrees(to_microdegrees(in_.pois[i].lat));
            const double lon = from_microdegrees(to_microdegrees(in_.pois[i].lon));
            const int x = longitude_to_tile_x(lon, z);
            const int y = latitude_to_tile_y(lat, z);
            if (!p.grid.contains(x, y))
                continue;
            pairs.emplace_back(tile_index(p, x, y), static_cast<std::uint32_t>(i));
            ++poi_histogram_[rule];
        }
    }

    void place_ways(const Placement &p, Pairs &pairs)
    {
        for (std::size_t w = 0; w < in_.way_count(); ++w) {
            // Placing a million outlines takes seconds: a stop must not wait for it.
            if (w % kPlacementsBetweenChecks == 0 && options_.stop_asked && options_.stop_asked())
                throw MapWriteCancelled();
            const int rule = objects_.way_rule[w];
            if (rule < 0 || rules_.ways[rule].zoom_appear > p.interval.max)
                continue;
            const std::size_t first = in_.way_start[w];
            geom_.assign(&objects_.lat[first], &objects_.lon[first], in_.way_start[w + 1] - first);
            for_each_candidate(p, geom_.bounds(), [&](int x, int y) {
                if (geom_.intersects(p.boxes.box(x, y))) {
                    pairs.emplace_back(tile_index(p, x, y), static_cast<std::uint32_t>(w));
                    ++way_histogram_[rule];
                }
            });
        }
    }

    // Tiles whose enlarged boxes may reach `b`: the tiles of `b` grown by the
    // enlargement, within the grid.
    template<class F> void for_each_candidate(const Placement &p, const Box &b, F f) const
    {
        const int m = options_.enlargement_meters;
        const double dlat = latitude_distance(m);
        const Box grown {b.min_lon - longitude_distance(m, b.max_lat), b.min_lat - dlat,
                         b.max_lon + longitude_distance(m, b.min_lat), b.max_lat + dlat};
        const TileRange r = tiles_covering(grown, p.interval.base);
        for (int x = std::max(r.min_x, p.grid.min_x); x <= std::min(r.max_x, p.grid.max_x); ++x)
            for (int y = std::max(r.min_y, p.grid.min_y); y <= std::min(r.max_y, p.grid.max_y); ++y)
                f(x, y);
    }

    static std::uint32_t tile_index(const Placement &p, int x, int y)
    {
        return static_cast<std::uint32_t>(
            (y - p.grid.min_y) * static_cast<long long>(p.grid.width()) + (x - p.grid.min_x));
    }

    const MapInput &in_;
    const Objects &objects_;
    const TagRules &rules_;
    const MapOptions &options_;
    const GeosContext &geos_;
    WayGeometry geom_;
    std::vector<std::uint64_t> way_histogram_;
    std::vector<std::uint64_t> poi_histogram_;
};

// --------------------------------------------------------------- tag tables

// Tags that occur, most placements first, ties in mapping-file order.
// Returns the table (rule indices) and fills `id_of_rule` (-1: not listed).
std::vector<int> order_tags(const std::vector<std::uint64_t> &histogram,
                            std::vector<int> &id_of_rule)
{
    std::vector<int> table;
    for (std::size_t r = 0; r < histogram.size(); ++r)
        if (histogram[r] > 0)
            table.push_back(static_cast<int>(r));
    std::stable_sort(table.begin(), table.end(),
                     [&](int a, int b) { return histogram[a] > histogram[b]; });
    id_of_rule.assign(histogram.size(), -1);
    for (std::size_t i = 0; i < table.size(); ++i)
        id_of_rule[table[i]] = static_cast<int>(i);
    return table;
}

void write_tag_table(ByteWriter &out, const std::vector<TagRule> &rules,
                     const std::vector<int> &table)
{
    out.u16(static_cast<std::uint16_t>(table.size()));
    for (const int r : table)
        out.string(rules[r].key + "=" + rules[r].value);
}

// --------------------------------------------------------------- file

// The output file; removed again unless the map was finished.
// With an empty path nothing is written; only the positions are counted.
class MapFileOut
{
public:
    explicit MapFileOut(const std::filesystem::path &path)
        : path_(path)
    {
        if (path.empty())
            return;
        out_.exceptions(std::ios::badbit | std::ios::failbit);
        out_.open(path, std::ios::binary | std::ios::trunc);
    }
    ~MapFileOut()
    {
        if (finished_ || path_.empty())
            return;
        try {
            out_.close();
        } catch (...) {
        }
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    MapFileOut(const MapFileOut &) = delete;
    MapFileOut &operator=(const MapFileOut &) = delete;

    std::uint64_t position() const { return position_; }
    void write(const std::vector<std::uint8_t> &bytes) { write(bytes.data(), bytes.size()); }
    void write(const std::uint8_t *bytes, std::size_t size)
    {
        position_ += size;
        if (path_.empty())
            return;
        out_.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(size));
    }
    void write_at(std::uint64_t pos, const std::vector<std::uint8_t> &bytes)
    {
        if (path_.empty())
            return;
        out_.seekp(static_cast<std::streamoff>(pos));
        out_.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        out_.seekp(static_cast<std::streamoff>(position_));
    }
    void finish()
    {
        if (!path_.empty())
            out_.close();
        finished_ = true;
    }

private:
    std::filesystem::path path_;
    std::ofstream out_;
    std::uint64_t position_ = 0;
    bool finished_ = false;
};

struct HeaderLayout
{
    ByteWriter bytes;
    std::size_t intervals_at = 0; // offset of the first interval record
};

HeaderLayout build_header(const MapOptions &o, const TagRules &rules,
                          const std::vector<int> &poi_table, const std::vector<int> &way_table)
{
    HeaderLayout h;
    ByteWriter &b = h.bytes;
    b.raw(reinterpret_cast<const std::uint8_t *>(kMagic.data()), kMagic.size());
    b.u32(0); // header size, patched below
    b.u32(format::kWrittenVersion);
    b.u64(0); // file size, patched at the end
    std::int64_t now = o.creation_time_ms;
    if (now == 0)
        now = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    b.u64(static_cast<std::uint64_t>(now));
    b.i32(to_microdegrees(o.min_lat));
    b.i32(to_microdegrees(o.min_lon));
    b.i32(to_microdegrees(o.max_lat));
    b.i32(to_microdegrees(o.max_lon));
    b.u16(256);
    b.string("Mercator");
    b.u8(kHeaderCreatedBy);
    b.string(o.created_by);
    write_tag_table(b, rules.pois, poi_table);
    write_tag_table(b, rules.ways, way_table);
    b.u8(static_cast<std::uint8_t>(o.intervals.size()));
    h.intervals_at = b.size();
    for (const ZoomInterval &z : o.intervals) {
        b.u8(static_cast<std::uint8_t>(z.base));
        b.u8(static_cast<std::uint8_t>(z.min));
        b.u8(static_cast<std::uint8_t>(z.max));
        b.u64(0); // start, patched
        b.u64(0); // size, patched
    }
    b.patch(kMagic.size(), b.size() - kMagic.size() - 4, 4);
    return h;
}

// --------------------------------------------------------------- tiles

class TileEncoder
{
public:
    TileEncoder(const MapInput &in, const Objects &objects, const TagRules &rules,
                const MapOptions &options, const GeosContext &geos)
        : in_(in)
        , objects_(objects)
        , rules_(rules)
        , options_(options)
        , geom_(geos)
    {
    }

    void set_tag_ids(std::vector<int> poi_ids, std::vector<int> way_ids)
    {
        poi_id_ = std::move(poi_ids);
        way_id_ = std::move(way_ids);
    }

    // The block of tile t of `p`; fills `stats`.
    const std::vector<std::uint8_t> &encode(const Placement &p, std::size_t t, MapStats &stats);
    // What the last encoded tile holds.
    const TileTally &tally() const { return tally_; }

private:
    void start(const ZoomInterval &z);
    void add_poi(std::uint32_t id, const ZoomInterval &z, MapStats &stats);
    void add_way(std::uint32_t id, const ZoomInterval &z, MapStats &stats);
    int row_of(int zoom, const ZoomInterval &z) const { return std::max(zoom, z.min) - z.min; }

    const MapInput &in_;
    const Objects &objects_;
    const TagRules &rules_;
    const MapOptions &options_;
    WayGeometry geom_;
    std::vector<int> poi_id_;
    std::vector<int> way_id_;

    std::vector<ByteWriter> poi_rows_;
    std::vector<ByteWriter> way_rows_;
    std::vector<std::uint32_t> poi_counts_;
    std::vector<std::uint32_t> way_counts_;
    ByteWriter way_body_;
    ByteWriter block_;
    std::int32_t origin_lat_ = 0;
    std::int32_t origin_lon_ = 0;
    Box tile_box_;
    SubtileBoxes subtiles_;
    TileTally tally_;
    std::vector<std::uint32_t> order_;
};

void TileEncoder::start(const ZoomInterval &z)
{
    const std::size_t rows = static_cast<std::size_t>(z.max) - static_cast<std::size_t>(z.min) + 1;
    poi_rows_.resize(rows);
    way_rows_.resize(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        poi_rows_[r].clear();
        way_rows_[r].clear();
    }
    poi_counts_.assign(rows, 0);
    way_counts_.assign(rows, 0);
    block_.clear();
}

const std::vector<std::uint8_t> &TileEncoder::encode(const Placement &p, std::size_t t,
                                                     MapStats &stats)
{
    const ZoomInterval &z = p.interval;
    start(z);
    const long long x = p.tile_x(t);
    const long long y = p.tile_y(t);
    origin_lat_ = to_microdegrees(tile_y_to_latitude(y, z.base));
    origin_lon_ = to_microdegrees(tile_x_to_longitude(x, z.base));
    tile_box_ = p.boxes.box(static_cast<int>(x), static_cast<int>(y));
    subtiles_ = subtile_boxes(x, y, z.base, options_.enlargement_meters);
    tally_ = TileTally {};
    tally_.x = static_cast<int>(x);
    tally_.y = static_cast<int>(y);
    // The objects of a tile, in input order, taken in the Java writer's order.
    order_.assign(p.poi_ids.begin() + p.poi_first[t], p.poi_ids.begin() + p.poi_first[t + 1]);
    java_set_order(order_, [&](std::uint32_t i) {
        return in_.pois[i].id >= 0 ? in_.pois[i].id : static_cast<std::int64_t>(i);
    });
    for (const std::uint32_t i : order_)
        add_poi(i, z, stats);
    order_.assign(p.way_ids.begin() + p.way_first[t], p.way_ids.begin() + p.way_first[t + 1]);
    java_set_order(order_, [&](std::uint32_t i) {
        return i < in_.way_id.size() ? in_.way_id[i] : static_cast<std::int64_t>(i);
    });
    for (const std::uint32_t i : order_)
        add_way(i, z, stats);

    std::size_t poi_bytes = 0;
    for (std::size_t r = 0; r < poi_rows_.size(); ++r) {
        block_.vbe_u(poi_counts_[r]);
        block_.vbe_u(way_counts_[r]);
        poi_bytes += poi_rows_[r].size();
    }
    block_.vbe_u(poi_bytes);
    for (const ByteWriter &row : poi_rows_)
        block_.raw(row.bytes());
    for (const ByteWriter &row : way_rows_)
        block_.raw(row.bytes());
    if (block_.size() > kMaxTileBytes)
        throw MapWriteError(
            "지도 타일 하나(" + std::to_string(z.base) + "/" + std::to_string(x) + "/"
            + std::to_string(y) + ")의 자료가 " + std::to_string(block_.size())
            + "바이트로, 지도 앱이 읽는 한도(10,000,000바이트)를 넘습니다. "
              "필지가 한곳에 너무 많이 겹쳐 있습니다: 입력 파일의 도형을 확인하세요.");
    ++stats.tiles;
    return block_.bytes();
}

void TileEncoder::add_poi(std::uint32_t id, const ZoomInterval &z, MapStats &stats)
{
    const MapInput::Poi &poi = in_.pois[id];
    const int rule = objects_.poi_rule[id];
    const int row = row_of(rules_.pois[rule].zoom_appear, z);
    ByteWriter &out = poi_rows_[row];
    out.vbe_s(static_cast<std::int64_t>(to_microdegrees(poi.lat)) - origin_lat_);
    out.vbe_s(static_cast<std::int64_t>(to_microdegrees(poi.lon)) - origin_lon_);
    out.u8(static_cast<std::uint8_t>(kDefaultLayer << 4 | 1));
    out.vbe_u(static_cast<std::uint64_t>(poi_id_[rule]));
    if (poi.name.empty()) {
        out.u8(0);
    } else {
        out.u8(format::kPoiName);
        out.string(poi.name);
    }
    ++poi_counts_[row];
    ++tally_.pois;
    ++stats.pois;
}

// Rings longer than the reader accepts become consecutive pieces sharing
// their end nodes.
std::vector<Block> split_long(std::vector<Block> blocks)
{
    std::vector<Block> out;
    for (Block &b : blocks) {
        const std::size_t nodes = b.size() / 2;
        if (nodes <= kMaxRingNodes) {
            out.push_back(std::move(b));
            continue;
        }
        for (std::size_t s = 0; s + 1 < nodes; s += kMaxRingNodes - 1) {
            const std::size_t e = std::min(nodes, s + kMaxRingNodes);
            out.emplace_back(b.begin() + 2 * s, b.begin() + 2 * e);
        }
    }
    return out;
}

void TileEncoder::add_way(std::uint32_t id, const ZoomInterval &z, MapStats &stats)
{
    const std::size_t first = in_.way_start[id];
    geom_.assign(&objects_.lat[first], &objects_.lon[first], in_.way_start[id + 1] - first);
    WayGeometry::Clipped clipped = geom_.clip(tile_box_, subtiles_);
    if (clipped.blocks.empty())
        return; // nothing of it left in this tile
    const std::vector<Block> blocks = split_long(std::move(clipped.blocks));

    std::size_t single = 0;
    std::size_t twice = 0;
    for (const Block &b : blocks) {
        single += delta_coded_size(b.data(), b.size() / 2, DeltaKind::Single);
        twice += delta_coded_size(b.data(), b.size() / 2, DeltaKind::Double);
    }
    const DeltaKind kind = single <= twice ? DeltaKind::Single : DeltaKind::Double;

    const int rule = objects_.way_rule[id];
    way_body_.clear();
    way_body_.u16(clipped.bitmap);
    way_body_.u8(static_cast<std::uint8_t>(kDefaultLayer << 4 | 1));
    way_body_.vbe_u(static_cast<std::uint64_t>(way_id_[rule]));
    std::uint8_t flags = kind == DeltaKind::Double ? format::kWayDoubleDelta : 0;
    if (blocks.size() > 1)
        flags |= format::kWayBlocks;
    way_body_.u8(flags);
    if (blocks.size() > 1)
        way_body_.vbe_u(blocks.size());
    for (const Block &b : blocks) {
        const std::vector<std::int32_t> coded = delta_encode(b.data(), b.size() / 2, kind);
        way_body_.vbe_u(1); // one ring: the outline piece
        way_body_.vbe_u(b.size() / 2);
        way_body_.vbe_s(static_cast<std::int64_t>(coded[0]) - origin_lat_);
        way_body_.vbe_s(static_cast<std::int64_t>(coded[1]) - origin_lon_);
        for (std::size_t i = 2; i < coded.size(); ++i)
            way_body_.vbe_s(coded[i]);
    }
    const int row = row_of(rules_.ways[rule].zoom_appear, z);
    way_rows_[row].vbe_u(way_body_.size());
    way_rows_[row].raw(way_body_.bytes());
    ++way_counts_[row];
    ++tally_.ways;
    tally_.pieces += static_cast<std::uint32_t>(blocks.size());
    ++stats.ways;
}

// --------------------------------------------------------------- the whole file

class MapBuilder
{
public:
    MapBuilder(const std::filesystem::path &path, const MapInput &in, const TagRules &rules,
               const MapOptions &options, const GeosContext &geos)
        : path_(path)
        , in_(in)
        , rules_(rules)
        , options_(options)
        , objects_(prepare_objects(in, rules))
        , encoder_(in, objects_, rules, options, geos)
        , assigner_(in, objects_, rules, options, geos)
        , threads_(worker_count(options.threads))
    {
    }

    MapStats run()
    {
        std::vector<Placement> placements;
        for (const ZoomInterval &z : options_.intervals)
            placements.push_back(assigner_.place(z));
        count_tiles_with_data(placements);
        std::vector<int> poi_ids;
        std::vector<int> way_ids;
        const std::vector<int> poi_table = order_tags(assigner_.poi_histogram(), poi_ids);
        const std::vector<int> way_table = order_tags(assigner_.way_histogram(), way_ids);
        poi_ids_ = poi_ids;
        way_ids_ = way_ids;
        encoder_.set_tag_ids(std::move(poi_ids), std::move(way_ids));

        HeaderLayout header = build_header(options_, rules_, poi_table, way_table);
        MapFileOut out(path_);
        out.write(header.bytes.bytes());
        for (std::size_t i = 0; i < placements.size(); ++i) {
            const std::uint64_t start = out.position();
            subfile_ = static_cast<std::uint32_t>(i);
            write_subfile(out, placements[i]);
            const std::size_t at = header.intervals_at + i * 19 + 3;
            header.bytes.patch(at, start, 8);
            header.bytes.patch(at + 8, out.position() - start, 8);
            placements[i] = Placement(); // let go of what is written
        }
        stats_.bytes = out.position();
        header.bytes.patch(28, stats_.bytes, 8);
        out.write_at(0, header.bytes.bytes());
        out.finish();
        return stats_;
    }

private:
    void count_tiles_with_data(const std::vector<Placement> &placements)
    {
        for (const Placement &p : placements)
            for (std::size_t t = 0; t < p.tile_count(); ++t)
                if (has_data(p, t))
                    ++total_tiles_;
    }

    static bool has_data(const Placement &p, std::size_t t)
    {
        return p.poi_first[t] != p.poi_first[t + 1] || p.way_first[t] != p.way_first[t + 1];
    }

    // The encoded blocks of a run of tiles, in tile order.
    struct TileBatch
    {
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> tile; // per block: its tile
        std::vector<std::size_t> end; // per block: its end in `bytes`
        std::vector<TileTally> tally;
        MapStats stats; // the counts only
    };
    static constexpr std::size_t kTilesPerChunk = 32;

    // The tiles with data encoded on threads_ threads, written in tile order.
    void write_tiles_in_parallel(MapFileOut &out, const Placement &p, ByteWriter &index,
                                 std::uint64_t start)
    {
        std::vector<std::size_t> with_data;
        for (std::size_t t = 0; t < p.tile_count(); ++t)
            if (has_data(p, t))
                with_data.push_back(t);
        const std::size_t chunks = (with_data.size() + kTilesPerChunk - 1) / kTilesPerChunk;
        std::size_t next_tile = 0; // the next tile whose index entry is due
        run_ordered_chunks<TileBatch>(
            chunks, threads_,
            [&] {
                struct Own
                {
                    GeosContext geos;
                    std::unique_ptr<TileEncoder> encoder;
                };
                auto own = std::make_shared<Own>();
                own->encoder
                    = std::make_unique<TileEncoder>(in_, objects_, rules_, options_, own->geos);
                own->encoder->set_tag_ids(poi_ids_, way_ids_);
                return [&, own](std::size_t chunk) {
                    TileBatch batch;
                    const std::size_t begin = chunk * kTilesPerChunk;
                    const std::size_t end = std::min(with_data.size(), begin + kTilesPerChunk);
                    for (std::size_t i = begin; i < end; ++i) {
                        const std::vector<std::uint8_t> &block
                            = own->encoder->encode(p, with_data[i], batch.stats);
                        batch.bytes.insert(batch.bytes.end(), block.begin(), block.end());
                        batch.tile.push_back(with_data[i]);
                        batch.end.push_back(batch.bytes.size());
                        batch.tally.push_back(own->encoder->tally());
                    }
                    return batch;
                };
            },
            [&](TileBatch &batch, std::size_t) {
                std::size_t from = 0;
                for (std::size_t b = 0; b < batch.tile.size(); ++b) {
                    for (; next_tile <= batch.tile[b]; ++next_tile)
                        index.five(out.position() - start);
                    out.write(batch.bytes.data() + from, batch.end[b] - from);
                    from = batch.end[b];
                    stats_.tile_tally.push_back(batch.tally[b]);
                    stats_.tile_tally.back().subfile = subfile_;
                    report_progress();
                }
                stats_.pois += batch.stats.pois;
                stats_.ways += batch.stats.ways;
                stats_.tiles += batch.stats.tiles;
            });
        for (; next_tile < p.tile_count(); ++next_tile)
            index.five(out.position() - start);
    }

    void write_subfile(MapFileOut &out, const Placement &p)
    {
        const std::size_t tiles = p.tile_count();
        const std::uint64_t start = out.position();
        const std::uint64_t index_size = 5 * static_cast<std::uint64_t>(tiles);
        out.write(std::vector<std::uint8_t>(index_size, 0));
        ByteWriter index;
        if (threads_ > 1) {
            write_tiles_in_parallel(out, p, index, start);
            out.write_at(start, index.bytes());
            return;
        }
        for (std::size_t t = 0; t < tiles; ++t) {
            index.five(out.position() - start);
            if (!has_data(p, t))
                continue;
            out.write(encoder_.encode(p, t, stats_));
            stats_.tile_tally.push_back(encoder_.tally());
            stats_.tile_tally.back().subfile = subfile_;
            report_progress();
        }
        out.write_at(start, index.bytes());
    }

    void report_progress()
    {
        ++done_tiles_;
        if (options_.progress && !options_.progress(double(done_tiles_) / double(total_tiles_)))
            throw MapWriteCancelled();
    }

    std::filesystem::path path_;
    const MapInput &in_;
    const TagRules &rules_;
    const MapOptions &options_;
    Objects objects_;
    TileEncoder encoder_;
    Assigner assigner_;
    unsigned threads_;
    std::vector<int> poi_ids_;
    std::vector<int> way_ids_;
    MapStats stats_;
    std::size_t total_tiles_ = 0;
    std::size_t done_tiles_ = 0;
    std::uint32_t subfile_ = 0;
};

} // namespace

MapStats write_map(const std::filesystem::path &map_path, const MapInput &input,
                   const TagRules &rules, const MapOptions &options, const GeosContext &geos)
{
    if (map_path.empty())
        throw std::invalid_argument("write_map: no file name");
    return MapBuilder(map_path, input, rules, options, geos).run();
}

MapStats plan_map(const MapInput &input, const TagRules &rules, const MapOptions &options,
                  const GeosContext &geos)
{
    return MapBuilder({}, input, rules, options, geos).run();
}

std::uint32_t java_hash_bucket(std::int64_t id, std::size_t count)
{
    // java.util.HashMap: a table of 16 buckets, doubled whenever it holds more
    // than three quarters of its size.
    std::size_t buckets = 16;
    while (count > buckets / 4 * 3)
        buckets *= 2;
    // Long.hashCode folded into 31 * 1 + ..., then HashMap.hash spreads the
    // high half into the low one.
    const auto u = static_cast<std::uint64_t>(id);
    const std::uint32_t h = 31U + static_cast<std::uint32_t>(u ^ (u >> 32));
    return static_cast<std::uint32_t>((h ^ (h >> 16)) & (buckets - 1));
}

} // namespace vellaro::mapwriter
