// Web Mercator tile arithmetic as the Mapsforge library does it.
#include "TileMath.h"

#include "MapFormat.h"

#include <algorithm>
#include <cmath>

namespace vellaro::mapwriter {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreesToRadians = 0.017453292519943295;
// Earth's equatorial circumference in metres, as Mapsforge takes it.
constexpr double kEarthCircumference = 4.007501668557849E7;
constexpr int kTileSize = format::kTilePixels;

double map_size(int zoom)
{
    return static_cast<double>(static_cast<long long>(kTileSize) << zoom);
}

int pixel_to_tile(double pixel, int zoom)
{
    return static_cast<int>(std::min(std::max(pixel / kTileSize, 0.0), std::pow(2.0, zoom) - 1.0));
}

} // namespace

double longitude_to_pixel_x(double lon, int zoom)
{
    return (lon + 180.0) / 360.0 * map_size(zoom);
}

double latitude_to_pixel_y(double lat, int zoom)
{
    const double sin_lat = std::sin(lat * kDegreesToRadians);
    const double size = map_size(zoom);
    const double pixel = (0.5 - std::log((1.0 + sin_lat) / (1.0 - sin_lat)) / (4.0 * kPi)) * size;
    return std::min(std::max(0.0, pixel), size);
}

int longitude_to_tile_x(double lon, int zoom)
{
    return pixel_to_tile(longitude_to_pixel_x(lon, zoom), zoom);
}

int latitude_to_tile_y(double lat, int zoom)
{
    return pixel_to_tile(latitude_to_pixel_y(lat, zoom), zoom);
}

double tile_x_to_longitude(long long x, int zoom)
{
    const double pixel = static_cast<double>(x * kTileSize);
    return 360.0 * ((pixel / map_size(zoom)) - 0.5);
}

double tile_y_to_latitude(long long y, int zoom)
{
    const double pixel = static_cast<double>(y * kTileSize);
    const double v = 0.5 - (pixel / map_size(zoom));
    return 90.0 - 360.0 * std::atan(std::exp(-v * (2.0 * kPi))) / kPi;
}

double latitude_distance(int meters)
{
    return static_cast<double>(meters * 360) / kEarthCircumference;
}

double longitude_distance(int meters, double lat)
{
    return static_cast<double>(meters * 360)
        / (kEarthCircumference * std::cos(lat * kDegreesToRadians));
}

Box enlarged_tile_box(long long x, long long y, int zoom, int meters)
{
    Box b;
    b.min_lat = tile_y_to_latitude(y + 1, zoom);
    b.max_lat = tile_y_to_latitude(y, zoom);
    b.min_lon = tile_x_to_longitude(x, zoom);
    b.max_lon = tile_x_to_longitude(x + 1, zoom);
    if (meters != 0) {
        const double dlat = latitude_distance(meters);
        const double dlon = longitude_distance(meters, b.max_lat);
        b.min_lon -= dlon;
        b.min_lat -= dlat;
        b.max_lon += dlon;
        b.max_lat += dlat;
    }
    return b;
}

GridBoxes::GridBoxes(const TileRange &grid, int zoom, int meters)
    : min_x_(grid.min_x)
    , min_y_(grid.min_y)
{
    for (long long x = grid.min_x; x <= grid.max_x + 1LL; ++x)
        lon_edge_.push_back(tile_x_to_longitude(x, zoom));
    for (long long y = grid.min_y; y <= grid.max_y + 1LL; ++y) {
        lat_edge_.push_back(tile_y_to_latitude(y, zoom));
        dlon_.push_back(meters != 0 ? longitude_distance(meters, lat_edge_.back()) : 0.0);
    }
    dlat_ = meters != 0 ? latitude_distance(meters) : 0.0;
}

Box GridBoxes::box(int x, int y) const
{
    const std::size_t i = static_cast<std::size_t>(x - min_x_);
    const std::size_t j = static_cast<std::size_t>(y - min_y_);
    Box b;
    b.min_lat = lat_edge_[j + 1] - dlat_;
    b.max_lat = lat_edge_[j] + dlat_;
    b.min_lon = lon_edge_[i] - dlon_[j];
    b.max_lon = lon_edge_[i + 1] + dlon_[j];
    return b;
}

TileRange tiles_covering(const Box &box, int zoom)
{
    return {longitude_to_tile_x(box.min_lon, zoom), latitude_to_tile_y(box.max_lat, zoom),
            longitude_to_tile_x(box.max_lon, zoom), latitude_to_tile_y(box.min_lat, zoom)};
}

} // namespace vellaro::mapwriter
