// The map file: header, sub-files with their tile index, and the sizes filled in at the end.
#include "MapContainer.h"

#include "MapFormat.h"
#include "TileMath.h"

#include <chrono>
#include <string>
#include <system_error>

namespace vellaro::mapwriter {

namespace {

void write_tag_table(ByteWriter &out, const std::vector<TagRule> &rules, const TagTable &table)
{
    out.u16(static_cast<std::uint16_t>(table.rules.size()));
    for (const int r : table.rules)
        out.string(rules[r].key + "=" + rules[r].value);
}

} // namespace

MapContainer::MapContainer(const std::filesystem::path &path, const MapOptions &o,
                           const TagRules &rules, const TagTable &poi_tags,
                           const TagTable &way_tags)
    : path_(path)
{
    ByteWriter &b = header_;
    for (const char c : format::kMagic)
        b.u8(static_cast<std::uint8_t>(c));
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
    b.u16(format::kTilePixels);
    b.string(format::kProjection);
    std::uint8_t flags = format::kHeaderCreatedBy;
    if (o.start_position)
        flags |= format::kHeaderStartPosition;
    if (o.start_zoom)
        flags |= format::kHeaderStartZoom;
    if (!o.comment.empty())
        flags |= format::kHeaderComment;
    b.u8(flags);
    if (o.start_position) {
        b.i32(o.start_position->lat);
        b.i32(o.start_position->lon);
    }
    if (o.start_zoom)
        b.u8(static_cast<std::uint8_t>(*o.start_zoom));
    if (!o.comment.empty())
        b.string(o.comment);
    b.string(o.created_by);
    write_tag_table(b, rules.pois, poi_tags);
    write_tag_table(b, rules.ways, way_tags);
    b.u8(static_cast<std::uint8_t>(o.intervals.size()));
    intervals_at_ = b.size();
    for (const ZoomInterval &z : o.intervals) {
        b.u8(static_cast<std::uint8_t>(z.base));
        b.u8(static_cast<std::uint8_t>(z.min));
        b.u8(static_cast<std::uint8_t>(z.max));
        b.u64(0); // start, patched
        b.u64(0); // size, patched
    }
    // The header size counts what follows the size field.
    b.patch(format::kHeaderSizeOffset, b.size() - format::kVersionOffset, 4);

    if (!path_.empty()) {
        out_.exceptions(std::ios::badbit | std::ios::failbit);
        out_.open(path_, std::ios::binary | std::ios::trunc);
    }
    write(b.bytes());
}

MapContainer::~MapContainer()
{
    if (finished_ || path_.empty())
        return;
    // An unfinished map is no map: it goes, whatever failed while writing it.
    out_.exceptions(std::ios::goodbit);
    out_.close();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

void MapContainer::write(std::span<const std::uint8_t> bytes)
{
    position_ += bytes.size();
    if (path_.empty())
        return;
    out_.write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void MapContainer::write_at(std::uint64_t pos, std::span<const std::uint8_t> bytes)
{
    if (path_.empty())
        return;
    out_.seekp(static_cast<std::streamoff>(pos));
    out_.write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    out_.seekp(static_cast<std::streamoff>(position_));
}

void MapContainer::begin_subfile(std::size_t tiles)
{
    subfile_start_ = position_;
    subfile_tiles_ = tiles;
    next_entry_ = 0;
    index_.clear();
    // The index, filled in at the sub-file's end.
    write(std::vector<std::uint8_t>(format::kIndexEntrySize * tiles, 0));
}

void MapContainer::add_tile(std::size_t tile, std::span<const std::uint8_t> block)
{
    // Tiles before this one without data point where its block starts.
    for (; next_entry_ <= tile; ++next_entry_)
        index_.five(position_ - subfile_start_);
    write(block);
}

void MapContainer::end_subfile()
{
    for (; next_entry_ < subfile_tiles_; ++next_entry_)
        index_.five(position_ - subfile_start_);
    write_at(subfile_start_, index_.bytes());
    const std::size_t at = intervals_at_ + subfile_ * format::kIntervalRecordSize;
    header_.patch(at + format::kIntervalStartOffset, subfile_start_, 8);
    header_.patch(at + format::kIntervalSizeOffset, position_ - subfile_start_, 8);
    ++subfile_;
}

std::uint64_t MapContainer::finish()
{
    header_.patch(format::kFileSizeOffset, position_, 8);
    write_at(0, header_.bytes());
    if (!path_.empty())
        out_.close();
    finished_ = true;
    return position_;
}

} // namespace vellaro::mapwriter
