// Reading a map for drawing and keeping its last decoded tiles.

#include "MapSource.h"

#include "PathText.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vellaro::mapview {

namespace {

// Decoded base tiles kept; a z14 tile of dense parcels takes a few MB.
constexpr std::size_t kKeptTiles = 12;

// Returns the file's bytes or throws MapOpenError. The error_code overload keeps is_regular_file
// from throwing, so a path that cannot be examined ends in the same message as a missing file.
std::vector<std::uint8_t> read_whole(const std::filesystem::path &map)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(map, ec))
        throw MapOpenError("지도 파일이 없습니다: " + path_to_utf8(map.filename()));
    std::ifstream in(map, std::ios::binary);
    if (!in)
        throw MapOpenError("지도 파일을 열 수 없습니다 (다른 프로그램이 쓰고 있거나 권한이 "
                           "없습니다): "
                           + path_to_utf8(map.filename()));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad())
        throw MapOpenError("지도 파일을 읽는 중 오류가 났습니다: " + path_to_utf8(map.filename()));
    return bytes;
}

} // namespace

// A MapOpenError from read_whole passes straight through, and a MapReadError is turned into one
// here, so both kinds of failure reach the caller as the same type. min_zoom_ comes last because
// finding it decodes tiles through reader_.
MapSource::MapSource(const std::filesystem::path &map)
    : path_(map)
{
    try {
        reader_ = std::make_unique<mapwriter::MapReader>(read_whole(map));
    } catch (const mapwriter::MapReadError &e) {
        throw MapOpenError("지도를 그릴 수 없습니다 — " + std::string(e.what())
                           + ". 지도를 다시 만들어 보세요: " + path_to_utf8(map.filename()));
    }
    min_zoom_ = first_zoom_with_ways();
}

int MapSource::first_zoom_with_ways() const
{
    const auto &h = header();
    // Starting at the top means a map in which no way is found gets kMaxViewZoom.
    int best = kMaxViewZoom;
    mapwriter::ReadTile t;
    for (std::size_t si = 0; si < h.subfiles.size(); ++si) {
        const auto &s = h.subfiles[si];
        // The middle tile of the map's box tells at which row outlines start.
        const int x = (s.grid.min_x + s.grid.max_x) / 2;
        const int y = (s.grid.min_y + s.grid.max_y) / 2;
        bool found = false;
        for (int yy = s.grid.min_y; yy <= s.grid.max_y && !found; ++yy) {
            for (int xx = s.grid.min_x; xx <= s.grid.max_x && !found; ++xx) {
                // The modulo wraps the shifted index back into the grid, so the two loops can
                // reach each tile once whatever the offset.
                const int tx = (xx + x - s.grid.min_x) % s.grid.width() + s.grid.min_x;
                const int ty = (yy + y - s.grid.min_y) % s.grid.height() + s.grid.min_y;
                // read_tile yields a value when it fails, so an unreadable tile is passed over
                // like one without rows.
                if (reader_->read_tile(si, tx, ty, t) || t.row_ways.empty())
                    continue;
                found = true;
                // Row r belongs to zoom s.min + r: with s.min 12 and counts {0, 0, 5} the
                // sub-file's answer is 14. One tile with rows speaks for its whole sub-file.
                for (std::size_t r = 0; r < t.row_ways.size(); ++r) {
                    if (t.row_ways[r] > 0) {
                        best = std::min(best, s.min + static_cast<int>(r));
                        break;
                    }
                }
            }
        }
    }
    return best;
}

mapwriter::Box MapSource::data_box() const
{
    const auto &h = header();
    const std::size_t si = h.subfiles.size() - 1;
    const auto &s = h.subfiles[si];
    std::vector<std::pair<int, int>> tiles;
    for (int y = s.grid.min_y; y <= s.grid.max_y; ++y) {
        for (int x = s.grid.min_x; x <= s.grid.max_x; ++x) {
            if (reader_->tile_has_data(si, x, y))
                tiles.emplace_back(x, y);
        }
    }
    // The box starts inside out, so the first add() sets all four sides. If nothing is added,
    // min_lon stays above max_lon and the header's box is returned instead.
    mapwriter::Box box {1e9, 1e9, -1e9, -1e9};
    const auto add = [&](double lon, double lat) {
        box = {std::min(box.min_lon, lon), std::min(box.min_lat, lat), std::max(box.max_lon, lon),
               std::max(box.max_lat, lat)};
    };
    // Few tiles: their points tell exactly; many: the tiles are near enough.
    constexpr std::size_t kDecoded = 32;
    mapwriter::ReadTile t;
    for (const auto &[x, y] : tiles) {
        // A tile that fails to decode or has no points falls through to its corners, so it still
        // widens the box.
        if (tiles.size() <= kDecoded && !reader_->read_tile(si, x, y, t) && !t.pois.empty()) {
            for (const auto &p : t.pois)
                add(mapwriter::from_microdegrees(p.lon), mapwriter::from_microdegrees(p.lat));
            continue;
        }
        add(mapwriter::tile_x_to_longitude(x, s.base), mapwriter::tile_y_to_latitude(y, s.base));
        add(mapwriter::tile_x_to_longitude(x + 1, s.base),
            mapwriter::tile_y_to_latitude(y + 1, s.base));
    }
    if (box.min_lon > box.max_lon)
        return {mapwriter::from_microdegrees(h.min_lon), mapwriter::from_microdegrees(h.min_lat),
                mapwriter::from_microdegrees(h.max_lon), mapwriter::from_microdegrees(h.max_lat)};
    return box;
}

// Clamps to the span of all sub-files: with 8 to 11 and 12 to 20, zoom 5 becomes 8 and zoom 22
// becomes 20. Needs at least one sub-file.
int MapSource::query_zoom(int zoom) const
{
    const auto &subs = header().subfiles;
    int lo = subs.front().min, hi = subs.front().max;
    for (const auto &s : subs) {
        lo = std::min(lo, s.min);
        hi = std::max(hi, s.max);
    }
    return std::clamp(zoom, lo, hi);
}

std::size_t MapSource::subfile_for(int zoom) const
{
    const int q = query_zoom(zoom);
    const auto &subs = header().subfiles;
    for (std::size_t i = 0; i < subs.size(); ++i) {
        if (subs[i].min <= q && q <= subs[i].max)
            return i;
    }
    // Reached when the clamped zoom lies in a gap between two sub-files.
    return subs.size() - 1;
}

// recent_ runs from the latest used tile to the oldest. Callers share ownership, so a tile dropped
// from the list lives on while someone still draws from it.
std::shared_ptr<const mapwriter::ReadTile> MapSource::base_tile(std::size_t subfile, int x,
                                                                int y) const
{
    const Key key {subfile, x, y};
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(recent_.begin(), recent_.end(),
                                     [&](const auto &e) { return e.first == key; });
        if (it != recent_.end()) {
            recent_.splice(recent_.begin(), recent_, it);
            return it->second;
        }
    }
    auto tile = std::make_shared<mapwriter::ReadTile>();
    // Decoding runs without the lock so that threads do not wait for each other; read_tile must
    // therefore bear concurrent calls.
    const bool bad = reader_->read_tile(subfile, x, y, *tile).has_value();
    std::lock_guard lock(mutex_);
    if (bad) {
        // Failures are not kept in recent_, so asking again for a bad tile reads it again and
        // counts again.
        ++faults_;
        return nullptr;
    }
    recent_.emplace_front(key, tile);
    if (recent_.size() > kKeptTiles)
        recent_.pop_back();
    return tile;
}

std::size_t MapSource::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

} // namespace vellaro::mapview
