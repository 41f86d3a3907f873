// Tile encoding: one tile's block from its assigned objects, and a zoom interval's tiles on
// threads.
#include "TileEncoding.h"

#include "MapFormat.h"
#include "MapReader.h"
#include "OrderedChunks.h"
#include "TileMath.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace vellaro::mapwriter {

namespace {

// The layer the Java map writer gives objects without a layer tag.
constexpr std::uint8_t kDefaultLayer = 5;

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

// The row of a tile's zoom table that objects from `zoom` on go to.
int row_of(int zoom, const ZoomInterval &z)
{
    return std::max(zoom, z.min) - z.min;
}

// Rings longer than the reader accepts become consecutive pieces sharing
// their end nodes.
std::vector<Block> split_long(std::vector<Block> blocks)
{
    std::vector<Block> out;
    for (Block &b : blocks) {
        const std::size_t nodes = b.size() / 2;
        if (nodes <= format::kMaxRingNodes) {
            out.push_back(std::move(b));
            continue;
        }
        for (std::size_t s = 0; s + 1 < nodes; s += format::kMaxRingNodes - 1) {
            const std::size_t e = std::min(nodes, s + format::kMaxRingNodes);
            out.emplace_back(b.begin() + 2 * s, b.begin() + 2 * e);
        }
    }
    return out;
}

} // namespace

TileEncoder::TileEncoder(const MapInput &input, const TileAssignment &assignment,
                         const TagRules &rules, int enlargement_meters, const GeosContext &geos)
    : in_(input)
    , a_(assignment)
    , rules_(rules)
    , enlargement_meters_(enlargement_meters)
    , geom_(geos)
{
}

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

const std::vector<std::uint8_t> &TileEncoder::encode(std::size_t interval, std::size_t t)
{
    const IntervalTiles &p = a_.intervals[interval];
    const ZoomInterval &z = p.interval;
    start(z);
    const int x = p.tile_x(t);
    const int y = p.tile_y(t);
    origin_lat_ = to_microdegrees(tile_y_to_latitude(y, z.base));
    origin_lon_ = to_microdegrees(tile_x_to_longitude(x, z.base));
    tile_box_ = p.boxes.box(x, y);
    subtiles_ = subtile_boxes(x, y, z.base, enlargement_meters_);
    tally_ = TileTally {};
    tally_.subfile = static_cast<std::uint32_t>(interval);
    tally_.x = x;
    tally_.y = y;
    // The objects of a tile, in input order, taken in the Java writer's order.
    const std::span<const std::uint32_t> pois = p.pois(t);
    order_.assign(pois.begin(), pois.end());
    java_set_order(order_, [&](std::uint32_t i) {
        return in_.pois[i].id >= 0 ? in_.pois[i].id : static_cast<std::int64_t>(i);
    });
    for (const std::uint32_t i : order_)
        add_poi(i, z);
    const std::span<const std::uint32_t> ways = p.ways(t);
    order_.assign(ways.begin(), ways.end());
    java_set_order(order_, [&](std::uint32_t i) {
        return i < in_.way_id.size() ? in_.way_id[i] : static_cast<std::int64_t>(i);
    });
    for (const std::uint32_t i : order_)
        add_way(i, z);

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
    if (block_.size() > format::kMaxTileBytes)
        throw MapWriteError("지도 타일 하나(" + std::to_string(z.base) + "/" + std::to_string(x)
                            + "/" + std::to_string(y) + ")의 자료가 "
                            + std::to_string(block_.size()) + "바이트로, 지도 앱이 읽는 한도("
                            + group_digits(format::kMaxTileBytes)
                            + "바이트)를 넘습니다. 필지가 한곳에 너무 많이 겹쳐 있습니다: 입력 "
                              "파일의 도형을 확인하세요.");
    return block_.bytes();
}

void TileEncoder::add_poi(std::uint32_t id, const ZoomInterval &z)
{
    const MapInput::Poi &poi = in_.pois[id];
    const int row = row_of(a_.poi_zoom(id, rules_), z);
    ByteWriter &out = poi_rows_[row];
    out.vbe_s(static_cast<std::int64_t>(to_microdegrees(poi.lat)) - origin_lat_);
    out.vbe_s(static_cast<std::int64_t>(to_microdegrees(poi.lon)) - origin_lon_);
    int buf[2];
    const std::span<const int> tags = a_.poi_rules(id, buf);
    out.u8(static_cast<std::uint8_t>(kDefaultLayer << 4 | tags.size()));
    // In the order of the mapping file, as the Java writer keeps a node's tags.
    for (const int rule : tags)
        out.vbe_u(static_cast<std::uint64_t>(a_.poi_tags.id_of_rule[rule]));
    if (poi.name.empty()) {
        out.u8(0);
    } else {
        out.u8(format::kPoiName);
        out.string(poi.name);
    }
    ++poi_counts_[row];
    ++tally_.pois;
}

void TileEncoder::add_way(std::uint32_t id, const ZoomInterval &z)
{
    const std::size_t first = in_.way_start[id];
    geom_.assign(&a_.lat[first], &a_.lon[first], in_.way_start[id + 1] - first);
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

    const int rule = a_.way_rule[id];
    way_body_.clear();
    way_body_.u16(clipped.bitmap);
    way_body_.u8(static_cast<std::uint8_t>(kDefaultLayer << 4 | 1));
    way_body_.vbe_u(static_cast<std::uint64_t>(a_.way_tags.id_of_rule[rule]));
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
}

void encode_tiles(const MapInput &input, const TileAssignment &assignment, std::size_t interval,
                  const TagRules &rules, int enlargement_meters, unsigned threads,
                  const GeosContext &geos, const TakeTile &take)
{
    const IntervalTiles &p = assignment.intervals[interval];
    if (threads <= 1) {
        TileEncoder encoder(input, assignment, rules, enlargement_meters, geos);
        for (std::size_t t = 0; t < p.tile_count(); ++t)
            if (p.has_data(t))
                take(t, encoder.encode(interval, t), encoder.tally());
        return;
    }

    // The encoded blocks of a run of tiles, in tile order.
    struct TileBatch
    {
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> tile; // per block: its tile
        std::vector<std::size_t> end; // per block: its end in `bytes`
        std::vector<TileTally> tally;
    };
    constexpr std::size_t kTilesPerChunk = 32;
    std::vector<std::size_t> with_data;
    for (std::size_t t = 0; t < p.tile_count(); ++t)
        if (p.has_data(t))
            with_data.push_back(t);
    const std::size_t chunks = (with_data.size() + kTilesPerChunk - 1) / kTilesPerChunk;
    run_ordered_chunks<TileBatch>(
        chunks, threads,
        [&] {
            struct Own
            {
                GeosContext geos;
                std::unique_ptr<TileEncoder> encoder;
            };
            auto own = std::make_shared<Own>();
            own->encoder = std::make_unique<TileEncoder>(input, assignment, rules,
                                                         enlargement_meters, own->geos);
            return [&, own](std::size_t chunk) {
                TileBatch batch;
                const std::size_t begin = chunk * kTilesPerChunk;
                const std::size_t end = std::min(with_data.size(), begin + kTilesPerChunk);
                for (std::size_t i = begin; i < end; ++i) {
                    const std::vector<std::uint8_t> &block
                        = own->encoder->encode(interval, with_data[i]);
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
                take(batch.tile[b],
                     std::span<const std::uint8_t>(batch.bytes.data() + from, batch.end[b] - from),
                     batch.tally[b]);
                from = batch.end[b];
            }
        });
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
