// Mapsforge map reader: header, tile index and tile blocks, with the reader's limits.
#include "MapReader.h"

#include "MapFormat.h"

#include <fstream>
#include <string_view>
#include <system_error>

namespace vellaro::mapwriter {

namespace {

using namespace format;

// Reading past the end of what is being decoded.
struct OutOfData
{
};

// A tile that breaks a limit (thrown within one tile's decoding only).
struct Fault
{
    TileFaultKind kind;
    std::int64_t value;
};

// Big-endian numbers and variable-length numbers out of [pos, end), with the
// Mapsforge reader's 32-bit arithmetic.
class Cursor
{
public:
    Cursor(const std::uint8_t *data, std::size_t begin, std::size_t end)
        : data_(data)
        , pos_(begin)
        , end_(end)
    {
    }

    std::size_t pos() const { return pos_; }
    std::size_t end() const { return end_; }
    void seek(std::size_t p) { pos_ = p; }
    void need(std::size_t n) const
    {
        if (n > end_ - pos_)
            throw OutOfData {};
    }
    std::uint8_t u8()
    {
        need(1);
        return data_[pos_++];
    }
    std::uint64_t fixed(int size)
    {
        need(static_cast<std::size_t>(size));
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | data_[pos_++];
        return v;
    }
    std::int16_t i16() { return static_cast<std::int16_t>(fixed(2)); }
    std::int32_t i32() { return static_cast<std::int32_t>(fixed(4)); }
    std::int64_t i64() { return static_cast<std::int64_t>(fixed(8)); }

    // As Java's int arithmetic gives it: 7 bits a byte, shifts taken modulo 32.
    std::int32_t vbe_u()
    {
        if (end_ - pos_ >= 5 && (data_[pos_] & 0x80) == 0) // the common one-byte case
            return data_[pos_++];
        std::uint32_t v = 0;
        unsigned shift = 0;
        for (;;) {
            const std::uint8_t b = u8();
            if ((b & 0x80) == 0)
                return static_cast<std::int32_t>(v
                                                 | (static_cast<std::uint32_t>(b) << (shift & 31)));
            v |= static_cast<std::uint32_t>(b & 0x7f) << (shift & 31);
            shift += 7;
        }
    }
    std::int32_t vbe_s()
    {
        if (end_ - pos_ >= 2) { // one or two bytes, the common cases
            const std::uint8_t b0 = data_[pos_];
            if ((b0 & 0x80) == 0) {
                ++pos_;
                const auto m = static_cast<std::int32_t>(b0 & 0x3f);
                return (b0 & 0x40) ? -m : m;
            }
            const std::uint8_t b1 = data_[pos_ + 1];
            if ((b1 & 0x80) == 0) {
                pos_ += 2;
                const auto m = static_cast<std::int32_t>((b0 & 0x7f) | ((b1 & 0x3f) << 7));
                return (b1 & 0x40) ? -m : m;
            }
        }
        std::uint32_t v = 0;
        unsigned shift = 0;
        for (;;) {
            const std::uint8_t b = u8();
            if ((b & 0x80) == 0) {
                v |= static_cast<std::uint32_t>(b & 0x3f) << (shift & 31);
                const auto r = static_cast<std::int32_t>(v);
                return (b & 0x40) ? static_cast<std::int32_t>(0U - v) : r;
            }
            v |= static_cast<std::uint32_t>(b & 0x7f) << (shift & 31);
            shift += 7;
        }
    }
    // A string of `length` bytes; none for a length the reader refuses
    // (0 or past the end).
    std::optional<std::string_view> string_of(std::int32_t length)
    {
        if (length <= 0 || static_cast<std::size_t>(length) > end_ - pos_)
            return std::nullopt;
        const std::string_view s(reinterpret_cast<const char *>(data_ + pos_),
                                 static_cast<std::size_t>(length));
        pos_ += static_cast<std::size_t>(length);
        return s;
    }
    std::optional<std::string_view> string() { return string_of(vbe_u()); }
    void skip(std::size_t n)
    {
        need(n);
        pos_ += n;
    }

private:
    const std::uint8_t *data_;
    std::size_t pos_;
    std::size_t end_;
};

[[noreturn]] void header_fail(const std::string &why)
{
    throw MapReadError("지도 머리말을 읽을 수 없습니다: " + why);
}

std::string header_string(Cursor &c, const char *what)
{
    const std::optional<std::string_view> s = c.string();
    if (!s)
        header_fail(std::string(what) + "이(가) 비었거나 잘렸습니다");
    return std::string(*s);
}

std::vector<std::string> tag_table(Cursor &c, const char *what)
{
    const std::int16_t count = c.i16();
    if (count < 0)
        header_fail(std::string(what) + " 태그 수가 음수입니다 (" + std::to_string(count) + ")");
    std::vector<std::string> tags;
    tags.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string t = header_string(c, what);
        if (t.find('=') == std::string::npos)
            header_fail(std::string(what) + " 태그 '" + t + "'에 '='가 없습니다");
        tags.push_back(std::move(t));
    }
    return tags;
}

bool valid_latitude(std::int64_t micro)
{
    return micro >= -90000000 && micro <= 90000000;
}
bool valid_longitude(std::int64_t micro)
{
    return micro >= -180000000 && micro <= 180000000;
}

// ------------------------------------------------------------------ tiles

class TileDecoder
{
public:
    TileDecoder(const MapHeader &h, const std::uint8_t *data, bool coordinates)
        : h_(h)
        , data_(data)
        , coordinates_(coordinates)
    {
        for (const auto *table : {&h.poi_tags, &h.way_tags})
            for (const std::string &t : *table) {
                const std::size_t eq = t.find('=');
                has_typed_tags_ = has_typed_tags_ || (t.size() == eq + 3 && t[eq + 1] == '%');
            }
    }

    // Decodes the block [begin, end) of the file into `t`; throws Fault.
    void decode(std::size_t begin, std::size_t end, ReadTile &t);

private:
    void signature(Cursor &c, std::string_view prefix);
    TagIds tags(Cursor &c, const std::vector<std::string> &table);
    std::string_view string(Cursor &c);
    void poi(Cursor &c, ReadTile &t);
    void way(Cursor &c, ReadTile &t);
    void ring(Cursor &c, ReadTile &t, bool double_delta);

    const MapHeader &h_;
    const std::uint8_t *data_;
    bool has_typed_tags_ = false; // some tag carries its value in the records
    bool coordinates_;
    std::vector<std::int32_t> scratch_; // ring nodes when they are not kept
};

void TileDecoder::signature(Cursor &c, std::string_view prefix)
{
    if (!h_.debug)
        return;
    c.need(kSignatureLength);
    const std::string_view s(reinterpret_cast<const char *>(data_ + c.pos()), kSignatureLength);
    if (s.substr(0, prefix.size()) != prefix)
        throw Fault {TileFaultKind::BadSignature, 0};
    c.skip(kSignatureLength);
}

TagIds TileDecoder::tags(Cursor &c, const std::vector<std::string> &table)
{
    const std::uint8_t special = c.u8();
    const int count = special & 0x0f;
    TagIds ids;
    for (int i = 0; i < count; ++i) {
        const std::int32_t id = c.vbe_u();
        if (id < 0 || static_cast<std::size_t>(id) >= table.size())
            throw Fault {TileFaultKind::BadTagId, id};
        ids.push_back(static_cast<std::uint32_t>(id));
    }
    if (!has_typed_tags_)
        return ids;
    // Tags whose value is a type ("%b", "%i", ...) carry their value next.
    for (const std::uint32_t id : ids) {
        const std::string &tag = table[id];
        const std::size_t eq = tag.find('=');
        const std::string_view value = std::string_view(tag).substr(eq + 1);
        if (value.size() != 2 || value[0] != '%')
            continue;
        switch (value[1]) {
        case 'b':
            c.skip(1);
            break;
        case 'h':
            c.skip(2);
            break;
        case 'i':
        case 'f':
            c.skip(4);
            break;
        case 's':
            string(c);
            break;
        default:
            break;
        }
    }
    return ids;
}

std::string_view TileDecoder::string(Cursor &c)
{
    const std::optional<std::string_view> s = c.string();
    if (!s)
        throw Fault {TileFaultKind::BadString, 0};
    return *s;
}

void TileDecoder::poi(Cursor &c, ReadTile &t)
{
    signature(c, "***POIStart");
    ReadPoi &p = t.pois.emplace_back();
    const std::int64_t lat = static_cast<std::int64_t>(t.origin_lat) + c.vbe_s();
    const std::int64_t lon = static_cast<std::int64_t>(t.origin_lon) + c.vbe_s();
    if (!valid_latitude(lat))
        throw Fault {TileFaultKind::BadCoordinate, lat};
    if (!valid_longitude(lon))
        throw Fault {TileFaultKind::BadCoordinate, lon};
    p.lat = static_cast<std::int32_t>(lat);
    p.lon = static_cast<std::int32_t>(lon);
    c.need(1);
    p.layer = data_[c.pos()] >> 4;
    p.tags = tags(c, h_.poi_tags);
    const std::uint8_t features = c.u8();
    if (features & kPoiName)
        p.name = string(c);
    if (features & kPoiHouseNumber)
        p.house_number = string(c);
    if (features & kPoiElevation)
        p.elevation = c.vbe_s();
}

void TileDecoder::ring(Cursor &c, ReadTile &t, bool double_delta)
{
    const std::int32_t nodes = c.vbe_u();
    if (nodes < static_cast<std::int32_t>(kMinRingNodes)
        || nodes > static_cast<std::int32_t>(kMaxRingNodes))
        throw Fault {TileFaultKind::BadNodeCount, nodes};
    ReadRing r;
    r.first = static_cast<std::uint32_t>(t.coords.size() / 2);
    r.nodes = static_cast<std::uint32_t>(nodes);
    // Each node takes at least two bytes.
    c.need(2 * static_cast<std::size_t>(nodes));
    std::vector<std::int32_t> &into = coordinates_ ? t.coords : scratch_;
    if (!coordinates_)
        scratch_.clear();
    const std::size_t at = into.size();
    into.resize(at + 2 * static_cast<std::size_t>(nodes));
    std::int32_t *out = into.data() + at;
    std::int64_t lat = static_cast<std::int64_t>(t.origin_lat) + c.vbe_s();
    std::int64_t lon = static_cast<std::int64_t>(t.origin_lon) + c.vbe_s();
    std::int64_t dlat = 0;
    std::int64_t dlon = 0;
    for (std::int32_t i = 0;; ++i) {
        if (!valid_latitude(lat))
            throw Fault {TileFaultKind::BadCoordinate, lat};
        if (!valid_longitude(lon))
            throw Fault {TileFaultKind::BadCoordinate, lon};
        *out++ = static_cast<std::int32_t>(lat);
        *out++ = static_cast<std::int32_t>(lon);
        if (i + 1 == nodes)
            break;
        const std::int32_t a = c.vbe_s();
        const std::int32_t b = c.vbe_s();
        if (double_delta) {
            dlat += a;
            dlon += b;
        } else {
            dlat = a;
            dlon = b;
        }
        lat += dlat;
        lon += dlon;
    }
    t.rings.push_back(r);
}

void TileDecoder::way(Cursor &c, ReadTile &t)
{
    signature(c, "---WayStart");
    const std::int32_t size = c.vbe_u();
    if (size < 0)
        throw Fault {TileFaultKind::BadWaySize, size};
    const std::size_t body = c.pos();
    ReadWay &w = t.ways.emplace_back();
    w.bitmap = static_cast<std::uint16_t>(c.fixed(2));
    c.need(1);
    w.layer = data_[c.pos()] >> 4;
    w.tags = tags(c, h_.way_tags);
    const std::uint8_t features = c.u8();
    if (features & kWayName)
        w.name = string(c);
    if (features & kWayHouseNumber)
        w.house_number = string(c);
    if (features & kWayRef)
        w.ref = string(c);
    if (features & kWayLabel) {
        const std::int32_t a = c.vbe_s();
        const std::int32_t b = c.vbe_s();
        w.label = {a, b};
    }
    std::int32_t blocks = 1;
    if (features & kWayBlocks)
        blocks = c.vbe_u();
    if (blocks < 1)
        throw Fault {TileFaultKind::BadBlockCount, blocks};
    w.double_delta = (features & kWayDoubleDelta) != 0;
    w.first_block = static_cast<std::uint32_t>(t.block_ring.size());
    w.blocks = static_cast<std::uint32_t>(blocks);
    for (std::int32_t b = 0; b < blocks; ++b) {
        t.block_ring.push_back(static_cast<std::uint32_t>(t.rings.size()));
        const std::int32_t rings = c.vbe_u();
        if (rings < 1 || rings > static_cast<std::int32_t>(kMaxRings))
            throw Fault {TileFaultKind::BadRingCount, rings};
        for (std::int32_t r = 0; r < rings; ++r)
            ring(c, t, w.double_delta);
    }
    // The size lets a reader skip ways outside the sub-tile it draws.
    if (c.pos() - body != static_cast<std::size_t>(size))
        throw Fault {TileFaultKind::BadWaySize, size};
}

void TileDecoder::decode(std::size_t begin, std::size_t end, ReadTile &t)
{
    const SubFileInfo &s = h_.subfiles[t.subfile];
    Cursor c(data_, begin, end);
    try {
        signature(c, "###TileStart");
        const auto rows = static_cast<std::size_t>(s.max - s.min) + 1;
        t.row_pois.resize(rows);
        t.row_ways.resize(rows);
        std::int64_t pois = 0;
        std::int64_t ways = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            t.row_pois[r] = static_cast<std::uint32_t>(c.vbe_u());
            t.row_ways[r] = static_cast<std::uint32_t>(c.vbe_u());
            pois += static_cast<std::int32_t>(t.row_pois[r]);
            ways += static_cast<std::int32_t>(t.row_ways[r]);
        }
        const std::int32_t first_way = c.vbe_u();
        if (first_way < 0 || static_cast<std::size_t>(first_way) > c.end() - c.pos())
            throw Fault {TileFaultKind::BadFirstWayOffset, first_way};
        const std::size_t ways_at = c.pos() + static_cast<std::size_t>(first_way);
        // Counts the block cannot hold (each record takes some bytes) would
        // only make the loops below run to the block's end.
        if (pois < 0 || ways < 0 || pois + ways > static_cast<std::int64_t>(end - begin))
            throw OutOfData {};
        for (std::int64_t i = 0; i < pois; ++i)
            poi(c, t);
        if (c.pos() > ways_at)
            throw Fault {TileFaultKind::BadFirstWayOffset, first_way};
        c.seek(ways_at);
        for (std::int64_t i = 0; i < ways; ++i)
            way(c, t);
        t.block_ring.push_back(static_cast<std::uint32_t>(t.rings.size()));
        if (c.pos() != end)
            throw Fault {TileFaultKind::TrailingBytes, static_cast<std::int64_t>(end - c.pos())};
    } catch (const OutOfData &) {
        throw Fault {TileFaultKind::Truncated, 0};
    }
}

// Entry k of a sub-file's tile index: the block's offset in the sub-file.
std::uint64_t index_entry(const std::vector<std::uint8_t> &bytes, const SubFileInfo &s,
                          std::size_t k)
{
    const std::uint8_t *index = bytes.data() + s.index_start + kIndexEntrySize * k;
    std::uint64_t v = 0;
    for (std::size_t b = 0; b < kIndexEntrySize; ++b)
        v = (v << 8) | index[b];
    return v & kIndexOffsetMask;
}

// Decodes tile i (row by row) of sub-file si into t; an empty tile leaves t
// without objects.
std::optional<TileFault> decode_tile(const MapHeader &header,
                                     const std::vector<std::uint8_t> &bytes, TileDecoder &decoder,
                                     std::size_t si, std::size_t i, ReadTile &t)
{
    const SubFileInfo &s = header.subfiles[si];
    const std::size_t tiles = s.tile_count();
    const std::uint64_t index_end
        = s.index_start - s.start + kIndexEntrySize * static_cast<std::uint64_t>(tiles);
    const auto entry = [&](std::size_t k) { return index_entry(bytes, s, k); };
    const std::uint64_t here = entry(i);
    const std::uint64_t next = i + 1 < tiles ? entry(i + 1) : s.size;
    t.clear();
    t.subfile = si;
    t.x = s.grid.min_x + static_cast<int>(i % static_cast<std::size_t>(s.grid.width()));
    t.y = s.grid.min_y + static_cast<int>(i / static_cast<std::size_t>(s.grid.width()));
    if (here < index_end || here > s.size || next > s.size || next < here)
        return TileFault {si, t.x, t.y, TileFaultKind::BadIndex, static_cast<std::int64_t>(here)};
    if (next == here)
        return std::nullopt;
    if (next - here > kMaxTileBytes)
        return TileFault {si, t.x, t.y, TileFaultKind::TooLarge,
                          static_cast<std::int64_t>(next - here)};
    t.origin_lat = to_microdegrees(tile_y_to_latitude(t.y, s.base));
    t.origin_lon = to_microdegrees(tile_x_to_longitude(t.x, s.base));
    try {
        decoder.decode(static_cast<std::size_t>(s.start + here),
                       static_cast<std::size_t>(s.start + next), t);
    } catch (const Fault &f) {
        const int x = t.x, y = t.y;
        t.clear();
        return TileFault {si, x, y, f.kind, f.value};
    }
    return std::nullopt;
}

} // namespace

void ReadTile::clear()
{
    row_pois.clear();
    row_ways.clear();
    pois.clear();
    ways.clear();
    rings.clear();
    coords.clear();
    block_ring.clear();
}

std::string group_digits(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string describe(const TileFault &f)
{
    const auto count = [](std::int64_t v) {
        return v < 0 ? "-" + group_digits(static_cast<std::uint64_t>(-v))
                     : group_digits(static_cast<std::uint64_t>(v));
    };
    switch (f.kind) {
    case TileFaultKind::BadIndex:
        return "타일 목록의 위치 값이 어긋났습니다";
    case TileFaultKind::TooLarge:
        return "타일 하나의 자료가 " + count(f.value) + "바이트 — 최대 "
            + group_digits(kMaxTileBytes) + "바이트";
    case TileFaultKind::Truncated:
        return "타일 자료가 도중에 끊겼습니다";
    case TileFaultKind::BadSignature:
        return "타일 표지가 없습니다";
    case TileFaultKind::BadFirstWayOffset:
        return "선 자료의 시작 위치가 어긋났습니다";
    case TileFaultKind::BadTagId:
        return "없는 태그 번호 " + count(f.value);
    case TileFaultKind::BadString:
        return "비었거나 잘린 글자 자료";
    case TileFaultKind::BadBlockCount:
        return "선 하나의 조각 수가 " + count(f.value) + "개";
    case TileFaultKind::BadRingCount:
        return "선 조각 하나의 고리가 " + count(f.value) + "개 — 최대 " + group_digits(kMaxRings)
            + "개";
    case TileFaultKind::BadNodeCount:
        if (f.value < static_cast<std::int64_t>(kMinRingNodes))
            return "선 하나의 점이 " + count(f.value) + "개 — 최소 2개";
        return "선 하나의 점이 " + count(f.value) + "개 — 최대 " + group_digits(kMaxRingNodes)
            + "개";
    case TileFaultKind::BadCoordinate:
        return "좌표가 지구 밖에 있습니다";
    case TileFaultKind::BadWaySize:
        return "선 하나의 기록 길이가 내용과 다릅니다";
    case TileFaultKind::TrailingBytes:
        return "타일 끝에 " + count(f.value) + "바이트가 남습니다";
    }
    return "알 수 없는 오류";
}

MapReader::MapReader(const std::filesystem::path &map)
{
    std::ifstream in(map, std::ios::binary);
    if (!in)
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "지도 파일을 열 수 없습니다");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    bytes_.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char *>(bytes_.data()), size))
        throw std::system_error(std::make_error_code(std::errc::io_error),
                                "지도 파일을 읽을 수 없습니다");
    read_header();
}

MapReader::MapReader(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes))
{
    read_header();
}

namespace {

// The header's optional fields, as its flags announce them.
void read_optional_fields(Cursor &hc, MapHeader &h)
{
    h.flags = hc.u8();
    h.debug = (h.flags & kHeaderDebug) != 0;
    if (h.flags & kHeaderStartPosition) {
        const std::int32_t lat = hc.i32();
        const std::int32_t lon = hc.i32();
        if (!valid_latitude(lat) || !valid_longitude(lon))
            header_fail("시작 위치가 잘못되었습니다");
        h.start_position = {lat, lon};
    }
    if (h.flags & kHeaderStartZoom) {
        const auto z = static_cast<std::int8_t>(hc.u8());
        if (z < 0 || z > kMaxZoom)
            header_fail("시작 확대 수준 " + std::to_string(z));
        h.start_zoom = z;
    }
    if (h.flags & kHeaderLanguages)
        h.languages = header_string(hc, "언어 목록");
    if (h.flags & kHeaderComment)
        h.comment = header_string(hc, "설명");
    if (h.flags & kHeaderCreatedBy)
        h.created_by = header_string(hc, "만든 프로그램");
}

// The `i`-th (from 0) zoom interval's entry of the header, checked against
// the file and the map's area.
SubFileInfo read_subfile(Cursor &hc, const MapHeader &h, int i, const Box &area)
{
    const auto file_size = static_cast<std::int64_t>(h.file_size);
    SubFileInfo s;
    // Signed bytes, as the Mapsforge reader takes them.
    const auto signed_byte = [](std::uint8_t b) { return b < 128 ? int(b) : int(b) - 256; };
    s.base = signed_byte(hc.u8());
    s.min = signed_byte(hc.u8());
    s.max = signed_byte(hc.u8());
    if (s.base < 0 || s.base > kMaxBaseZoom || s.min < 0 || s.min > kMaxZoom || s.max < 0
        || s.max > kMaxZoom || s.min > s.max)
        header_fail("확대 구간 " + std::to_string(s.base) + "/" + std::to_string(s.min) + "–"
                    + std::to_string(s.max) + "이(가) 잘못되었습니다");
    const std::int64_t start = hc.i64();
    const std::int64_t size = hc.i64();
    if (start < static_cast<std::int64_t>(kMinHeaderSize) || start >= file_size || size < 1
        || size > file_size - start)
        header_fail("하위 파일 " + std::to_string(i + 1) + "의 위치나 크기가 파일 밖입니다");
    s.start = static_cast<std::uint64_t>(start);
    s.size = static_cast<std::uint64_t>(size);
    s.grid = tiles_covering(area, s.base);
    s.index_start = s.start + (h.debug ? kIndexSignatureLength : 0);
    if (s.index_start + kIndexEntrySize * static_cast<std::uint64_t>(s.tile_count())
        > s.start + s.size)
        header_fail("하위 파일 " + std::to_string(i + 1) + "의 타일 목록이 하위 파일보다 깁니다");
    return s;
}

} // namespace

void MapReader::read_header()
{
    MapHeader &h = header_;
    const std::size_t total = bytes_.size();
    try {
        Cursor c(bytes_.data(), 0, total);
        c.need(kMagic.size());
        if (std::string_view(reinterpret_cast<const char *>(bytes_.data()), kMagic.size())
            != kMagic)
            header_fail("Mapsforge 지도가 아닙니다 (첫 " + std::to_string(kMagic.size())
                        + "바이트가 다릅니다)");
        c.skip(kMagic.size());
        const std::int32_t header_size = c.i32();
        if (header_size < static_cast<std::int32_t>(kMinHeaderSize)
            || header_size > static_cast<std::int32_t>(kMaxHeaderSize))
            header_fail("머리말 크기 " + std::to_string(header_size) + "바이트");
        c.need(static_cast<std::size_t>(header_size));
        // The reader takes the rest of the header as one buffer.
        Cursor hc(bytes_.data(), c.pos(), c.pos() + static_cast<std::size_t>(header_size));
        const std::int32_t version = hc.i32();
        if (version < static_cast<std::int32_t>(kMinFileVersion)
            || version > static_cast<std::int32_t>(kMaxFileVersion))
            header_fail("지원하지 않는 형식 버전 " + std::to_string(version));
        h.version = static_cast<std::uint32_t>(version);
        const std::int64_t file_size = hc.i64();
        if (file_size != static_cast<std::int64_t>(total))
            header_fail("기록된 파일 크기(" + group_digits(static_cast<std::uint64_t>(file_size))
                        + "바이트)가 실제 크기(" + group_digits(total)
                        + "바이트)와 다릅니다 — 쓰다 만 파일입니다");
        h.file_size = static_cast<std::uint64_t>(file_size);
        h.date_ms = hc.i64();
        if (h.date_ms < kMinMapDate)
            header_fail("만든 날짜가 잘못되었습니다");
        h.min_lat = hc.i32();
        h.min_lon = hc.i32();
        h.max_lat = hc.i32();
        h.max_lon = hc.i32();
        if (!valid_latitude(h.min_lat) || !valid_latitude(h.max_lat) || !valid_longitude(h.min_lon)
            || !valid_longitude(h.max_lon) || h.min_lat > h.max_lat || h.min_lon > h.max_lon)
            header_fail("지도 범위가 잘못되었습니다");
        h.tile_pixels = hc.i16();
        h.projection = header_string(hc, "투영 이름");
        if (h.projection != kProjection)
            header_fail("지원하지 않는 투영 '" + h.projection + "'");
        read_optional_fields(hc, h);
        h.poi_tags = tag_table(hc, "점");
        h.way_tags = tag_table(hc, "선");
        const auto subfiles = static_cast<std::int8_t>(hc.u8());
        if (subfiles < 1)
            header_fail("하위 파일 수 " + std::to_string(subfiles));
        const Box area {from_microdegrees(h.min_lon), from_microdegrees(h.min_lat),
                        from_microdegrees(h.max_lon), from_microdegrees(h.max_lat)};
        for (int i = 0; i < subfiles; ++i)
            h.subfiles.push_back(read_subfile(hc, h, i, area));
    } catch (const OutOfData &) {
        header_fail("머리말이 도중에 끊겼습니다");
    }
}

std::vector<TileFault> MapReader::read_tiles(const std::function<void(const ReadTile &)> &tile,
                                             bool coordinates) const
{
    std::vector<TileFault> faults;
    TileDecoder decoder(header_, bytes_.data(), coordinates);
    ReadTile t;
    for (std::size_t si = 0; si < header_.subfiles.size(); ++si) {
        const std::size_t tiles = header_.subfiles[si].tile_count();
        for (std::size_t i = 0; i < tiles; ++i) {
            if (auto fault = decode_tile(header_, bytes_, decoder, si, i, t))
                faults.push_back(*fault);
            else if (!t.pois.empty() || !t.ways.empty() || !t.row_pois.empty())
                tile(t);
        }
    }
    return faults;
}

std::optional<TileFault> MapReader::read_tile(std::size_t subfile, int x, int y, ReadTile &t) const
{
    const SubFileInfo &s = header_.subfiles.at(subfile);
    t.clear();
    t.subfile = subfile;
    t.x = x;
    t.y = y;
    if (x < s.grid.min_x || x > s.grid.max_x || y < s.grid.min_y || y > s.grid.max_y)
        return std::nullopt;
    TileDecoder decoder(header_, bytes_.data(), true);
    const std::size_t i
        = static_cast<std::size_t>(y - s.grid.min_y) * static_cast<std::size_t>(s.grid.width())
        + static_cast<std::size_t>(x - s.grid.min_x);
    return decode_tile(header_, bytes_, decoder, subfile, i, t);
}

bool MapReader::tile_has_data(std::size_t subfile, int x, int y) const
{
    const SubFileInfo &s = header_.subfiles.at(subfile);
    if (x < s.grid.min_x || x > s.grid.max_x || y < s.grid.min_y || y > s.grid.max_y)
        return false;
    const std::size_t i
        = static_cast<std::size_t>(y - s.grid.min_y) * static_cast<std::size_t>(s.grid.width())
        + static_cast<std::size_t>(x - s.grid.min_x);
    const auto entry = [&](std::size_t k) { return index_entry(bytes_, s, k); };
    const std::uint64_t next = i + 1 < s.tile_count() ? entry(i + 1) : s.size;
    return next > entry(i);
}

} // namespace vellaro::mapwriter
