#pragma once
// Reads a Mapsforge binary map back: the header, every sub-file's tile index
// and every tile with data, decoded within the limits the Mapsforge reader
// applies, so that a map this reads whole is one that reader shows whole.
// Standard library only.

#include "MapEncoding.h"
#include "TileMath.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro::mapwriter {

// A map whose header the Mapsforge reader refuses (it opens no map at all).
// The message says why in Korean.
struct MapReadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct SubFileInfo
{
    int base = 0, min = 0, max = 0;
    std::uint64_t start = 0; // absolute offset of the sub-file
    std::uint64_t size = 0; // its size, index included
    TileRange grid; // its tiles, as the reader derives them from the header's box
    std::uint64_t index_start = 0; // absolute offset of the first index entry
    std::size_t tile_count() const
    {
        return static_cast<std::size_t>(grid.width()) * static_cast<std::size_t>(grid.height());
    }
};

struct MapHeader
{
    std::uint32_t version = 0;
    std::uint64_t file_size = 0;
    std::int64_t date_ms = 0;
    std::int32_t min_lat = 0, min_lon = 0, max_lat = 0, max_lon = 0; // microdegrees
    int tile_pixels = 0;
    std::string projection;
    std::uint8_t flags = 0;
    bool debug = false;
    std::optional<std::pair<std::int32_t, std::int32_t>> start_position;
    std::optional<int> start_zoom;
    std::string languages, comment, created_by;
    std::vector<std::string> poi_tags; // "key=value"
    std::vector<std::string> way_tags;
    std::vector<SubFileInfo> subfiles;
};

// The tag ids of one object (at most 15; a tag table holds at most 32,767
// tags), kept in place.
class TagIds
{
public:
    void push_back(std::uint32_t id) { ids_[count_++] = static_cast<std::uint16_t>(id); }
    const std::uint16_t *begin() const { return ids_.data(); }
    const std::uint16_t *end() const { return ids_.data() + count_; }
    std::size_t size() const { return count_; }

private:
    std::array<std::uint16_t, 15> ids_ {};
    std::uint8_t count_ = 0;
};

struct ReadPoi
{
    std::int32_t lat = 0, lon = 0; // microdegrees
    int layer = 0;
    TagIds tags; // ids into MapHeader::poi_tags
    // Texts point into the reader's copy of the file.
    std::string_view name; // empty: none
    std::string_view house_number;
    std::optional<std::int32_t> elevation;
};

// A ring of one way data block: (lat, lon) microdegree pairs in
// ReadTile::coords, pairs [first, first + nodes).
struct ReadRing
{
    std::uint32_t first = 0;
    std::uint32_t nodes = 0;
};

struct ReadWay
{
    std::uint16_t bitmap = 0;
    int layer = 0;
    TagIds tags; // ids into MapHeader::way_tags
    std::string_view name, house_number, ref; // into the reader's copy of the file
    std::optional<std::pair<std::int32_t, std::int32_t>> label; // relative to the first node
    bool double_delta = false;
    // Its way data blocks: [first_block, first_block + blocks) of the tile's
    // blocks (see ReadTile::rings_of_block).
    std::uint32_t first_block = 0;
    std::uint32_t blocks = 0;
    std::size_t block_count() const { return blocks; }
};

struct ReadTile
{
    std::size_t subfile = 0;
    int x = 0, y = 0; // tile numbers at the sub-file's base zoom
    std::int32_t origin_lat = 0, origin_lon = 0; // north-west corner, microdegrees
    std::vector<std::uint32_t> row_pois; // objects per zoom row (not cumulated)
    std::vector<std::uint32_t> row_ways;
    std::vector<ReadPoi> pois; // in the file's order
    std::vector<ReadWay> ways;
    std::vector<ReadRing> rings;
    std::vector<std::int32_t> coords;
    // Block j has the rings [block_ring[j], block_ring[j + 1]); one entry more
    // than there are blocks.
    std::vector<std::uint32_t> block_ring;

    // The rings [first, last) of block b of way w, or of all its blocks.
    std::pair<std::uint32_t, std::uint32_t> rings_of_block(const ReadWay &w, std::size_t b) const
    {
        return {block_ring[w.first_block + b], block_ring[w.first_block + b + 1]};
    }
    std::pair<std::uint32_t, std::uint32_t> rings_of(const ReadWay &w) const
    {
        return {block_ring[w.first_block], block_ring[w.first_block + w.blocks]};
    }

    void clear();
};

// Why a tile cannot be read; what the Mapsforge reader does with it differs
// (it skips the tile or gives up the query) but either way the tile's
// content is not shown.
enum class TileFaultKind {
    BadIndex, // index entry points outside the sub-file or before the previous tile
    TooLarge, // block over format::kMaxTileBytes
    Truncated, // the block ends inside a record
    BadSignature, // debug signature missing
    BadFirstWayOffset, // first-way offset outside the block or before the points' end
    BadTagId, // tag id past the tag table
    BadString, // empty or cut string
    BadBlockCount, // way data blocks < 1
    BadRingCount, // rings per block outside 1..32,767
    BadNodeCount, // nodes per ring outside 2..32,767
    BadCoordinate, // a position outside ±90° / ±180°
    BadWaySize, // a way's recorded size differs from what its fields take
    TrailingBytes, // bytes after the last way
};

struct TileFault
{
    std::size_t subfile = 0;
    int x = 0, y = 0;
    TileFaultKind kind = TileFaultKind::Truncated;
    std::int64_t value = 0; // the offending number, where there is one
};

// Korean description of a fault, e.g. "선 하나의 점이 40,001개 — 최대 32,767개".
std::string describe(const TileFault &fault);

// 40001 -> "40,001".
std::string group_digits(std::uint64_t n);

class MapReader
{
public:
    // Reads the file and its header; throws MapReadError (Korean) when the
    // Mapsforge reader would not open it, std::system_error when it cannot be read.
    explicit MapReader(const std::filesystem::path &map);
    // The same from bytes in memory.
    explicit MapReader(std::vector<std::uint8_t> bytes);

    const MapHeader &header() const { return header_; }

    // Decodes every tile with data, sub-file by sub-file, tiles row by row.
    // `tile` gets each tile that decodes whole (the object is reused; its
    // texts stay valid as long as the reader); returns the tiles that do not.
    // Without `coordinates`, rings are checked but their nodes not kept
    // (ReadTile::coords stays empty).
    std::vector<TileFault> read_tiles(const std::function<void(const ReadTile &)> &tile,
                                      bool coordinates = true) const;

    // Decodes one tile (x, y at the sub-file's base zoom) into `tile`; a tile
    // outside the sub-file's grid or without data leaves it without objects.
    // The fault, when the tile cannot be read.
    std::optional<TileFault> read_tile(std::size_t subfile, int x, int y, ReadTile &tile) const;
    // Whether the index gives tile (x, y) any bytes, without decoding it.
    bool tile_has_data(std::size_t subfile, int x, int y) const;

private:
    void read_header();

    std::vector<std::uint8_t> bytes_;
    MapHeader header_;
};

} // namespace vellaro::mapwriter
