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
                const int tx = (xx + x - s.grid.min_x) % s.grid.width() + s.grid.min_x;
                const int ty = (yy + y - s.grid.min_y) % s.grid.height() + s.grid.min_y;
                if (reader_->read_tile(si, tx, ty, t) || t.row_ways.empty())
                    continue;
                found = true;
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

std::pair<double, double> MapSource::data_centre() const
{
    const auto &h = header();
    const std::size_t si = h.subfiles.size() - 1;
    const auto &s = h.subfiles[si];
    int x0 = s.grid.max_x + 1, x1 = -1, y0 = s.grid.max_y + 1, y1 = -1;
    for (int y = s.grid.min_y; y <= s.grid.max_y; ++y) {
        for (int x = s.grid.min_x; x <= s.grid.max_x; ++x) {
            if (!reader_->tile_has_data(si, x, y))
                continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0)
        return {(h.min_lat + h.max_lat) / 2e6, (h.min_lon + h.max_lon) / 2e6};
    const double lat = (mapwriter::tile_y_to_latitude(y0, s.base)
                        + mapwriter::tile_y_to_latitude(y1 + 1, s.base))
        / 2;
    const double lon = (mapwriter::tile_x_to_longitude(x0, s.base)
                        + mapwriter::tile_x_to_longitude(x1 + 1, s.base))
        / 2;
    return {lat, lon};
}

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
    return subs.size() - 1;
}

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
    const bool bad = reader_->read_tile(subfile, x, y, *tile).has_value();
    std::lock_guard lock(mutex_);
    if (bad) {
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
