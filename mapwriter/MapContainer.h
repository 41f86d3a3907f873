#pragma once
// The map file around the tile blocks: the header (area, tag tables, zoom
// intervals), then one sub-file per zoom interval, each its tile index
// followed by the blocks of its tiles with data. Written front to back; the
// sizes and offsets are filled in once they are known.

#include "MapEncoding.h"
#include "MapInput.h"
#include "TileAssignment.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

namespace vellaro::mapwriter {

class MapContainer
{
public:
    // Creates `path` (replacing it) and writes the header. The file is
    // removed again unless finish() is reached. With an empty path nothing is
    // written: only the positions are counted. Throws std::system_error (or
    // an iostream failure) when the file cannot be written.
    MapContainer(const std::filesystem::path &path, const MapOptions &options,
                 const TagRules &rules, const TagTable &poi_tags, const TagTable &way_tags);
    ~MapContainer();
    MapContainer(const MapContainer &) = delete;
    MapContainer &operator=(const MapContainer &) = delete;

    // Starts the sub-file of the next zoom interval, whose grid has `tiles` tiles.
    void begin_subfile(std::size_t tiles);
    // The block of tile `tile` of the current sub-file; tiles come in rising
    // order, and tiles without data are left out.
    void add_tile(std::size_t tile, std::span<const std::uint8_t> block);
    // Writes the current sub-file's index and its place in the header.
    void end_subfile();
    // Completes the header and closes the file. Returns its size in bytes.
    std::uint64_t finish();

private:
    void write(std::span<const std::uint8_t> bytes);
    void write_at(std::uint64_t pos, std::span<const std::uint8_t> bytes);

    std::filesystem::path path_;
    std::ofstream out_;
    std::uint64_t position_ = 0;
    bool finished_ = false;

    ByteWriter header_;
    std::size_t intervals_at_ = 0; // header offset of the first interval record
    std::size_t subfile_ = 0; // the current sub-file
    std::uint64_t subfile_start_ = 0;
    std::size_t subfile_tiles_ = 0;
    std::size_t next_entry_ = 0; // the next tile whose index entry is due
    ByteWriter index_;
};

} // namespace vellaro::mapwriter
