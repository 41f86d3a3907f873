#pragma once
// Web Mercator tile arithmetic and coordinate conversions, computed the way
// the Mapsforge library computes them, so that tile numbers, tile origins and
// enlarged tile boxes agree with its reader and writer to the last bit.
// Standard library only.

#include <cstdint>
#include <vector>

namespace vellaro::mapwriter {

// Degrees to microdegrees: multiplied and truncated toward zero.
inline std::int32_t to_microdegrees(double degrees)
{
    return static_cast<std::int32_t>(degrees * 1000000.0);
}
inline double from_microdegrees(std::int32_t micro)
{
    return static_cast<double>(micro) / 1000000.0;
}

double longitude_to_pixel_x(double lon, int zoom);
double latitude_to_pixel_y(double lat, int zoom);
int longitude_to_tile_x(double lon, int zoom);
int latitude_to_tile_y(double lat, int zoom);
// West edge of column x and north edge of row y, in degrees.
double tile_x_to_longitude(long long x, int zoom);
double tile_y_to_latitude(long long y, int zoom);

// Degrees of latitude and of longitude (at `lat`) that `meters` span.
double latitude_distance(int meters);
double longitude_distance(int meters, double lat);

struct Box
{
    double min_lon = 0, min_lat = 0, max_lon = 0, max_lat = 0;

    bool contains(const Box &o) const
    {
        return min_lon <= o.min_lon && o.max_lon <= max_lon && min_lat <= o.min_lat
            && o.max_lat <= max_lat;
    }
    bool intersects(const Box &o) const
    {
        return min_lon <= o.max_lon && o.min_lon <= max_lon && min_lat <= o.max_lat
            && o.min_lat <= max_lat;
    }
};

// Tile (x, y) at `zoom` enlarged by `meters` on every side; the longitude
// margin is taken at the tile's north edge.
Box enlarged_tile_box(long long x, long long y, int zoom, int meters);

struct TileRange;

// The enlarged boxes of the tiles of one grid, from tile edges worked out
// once per row and column (the same values enlarged_tile_box gives).
class GridBoxes
{
public:
    GridBoxes() = default;
    GridBoxes(const TileRange &grid, int zoom, int meters);
    Box box(int x, int y) const;

private:
    int min_x_ = 0;
    int min_y_ = 0;
    std::vector<double> lon_edge_; // west edge of column min_x + i
    std::vector<double> lat_edge_; // north edge of row min_y + i
    std::vector<double> dlon_; // longitude margin of row min_y + i
    double dlat_ = 0;
};

struct TileRange
{
    int min_x = 0, min_y = 0, max_x = -1, max_y = -1;
    int width() const { return max_x - min_x + 1; }
    int height() const { return max_y - min_y + 1; }
    bool contains(int x, int y) const
    {
        return x >= min_x && x <= max_x && y >= min_y && y <= max_y;
    }
};

// The tiles at `zoom` that cover the box (lat/lon in degrees).
TileRange tiles_covering(const Box &box, int zoom);

} // namespace vellaro::mapwriter
