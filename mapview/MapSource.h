#pragma once
// A Mapsforge map held in memory for drawing: the file is read at once and
// closed (another run may rename or replace it at any time), its tiles
// decoded on demand with mapwriter's reader and the last ones kept.

#include "MapReader.h"

#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace vellaro::mapview {

// Why a map cannot be drawn, in Korean, ready for the log or the view.
struct MapOpenError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The highest zoom the view offers.
inline constexpr int kMaxViewZoom = 20;

class MapSource
{
public:
    // Reads the whole file; throws MapOpenError saying why it cannot be drawn.
    explicit MapSource(const std::filesystem::path &map);

    const mapwriter::MapHeader &header() const { return reader_->header(); }
    const std::filesystem::path &path() const { return path_; }
    // The first zoom that shows outlines, and the last the view offers.
    int min_zoom() const { return min_zoom_; }
    int max_zoom() const { return kMaxViewZoom; }

    // Where the data lies: the box of the label points of the tiles that hold
    // data (of the tiles themselves when there are many), in degrees; the
    // header's box for a map without any.
    mapwriter::Box data_box() const;

    // The sub-file the Mapsforge reader takes for `zoom`, and the zoom it queries.
    std::size_t subfile_for(int zoom) const;
    int query_zoom(int zoom) const;

    // Tile (x, y) at the sub-file's base zoom, decoded; null when it cannot be
    // read (its fault counted in faults()). Thread-safe.
    std::shared_ptr<const mapwriter::ReadTile> base_tile(std::size_t subfile, int x, int y) const;
    std::size_t faults() const;

private:
    int first_zoom_with_ways() const;

    std::filesystem::path path_;
    std::unique_ptr<mapwriter::MapReader> reader_;
    int min_zoom_ = 0;
    mutable std::mutex mutex_;
    using Key = std::tuple<std::size_t, int, int>;
    mutable std::list<std::pair<Key, std::shared_ptr<const mapwriter::ReadTile>>> recent_;
    mutable std::size_t faults_ = 0;
};

} // namespace vellaro::mapview
