#pragma once
// One outline against tile boxes: does it reach the box, what of it lies in
// the box (cut at the box edges), and which sub-tiles it reaches. Cheap
// bounding-box answers first; GEOS decides the rest.

#include "GeosHandles.h"
#include "TileMath.h"

#include <cstdint>
#include <vector>

namespace vellaro::mapwriter {

// A piece of an outline inside a tile: (lat, lon) microdegree pairs.
using Block = std::vector<std::int32_t>;

class WayGeometry
{
public:
    // `lat`/`lon`: microdegrees of the outline's `n` vertices.
    WayGeometry(const GeosContext &geos, const std::int32_t *lat, const std::int32_t *lon,
                std::size_t n);

    const Box &bounds() const { return bounds_; }
    // Fewer than two distinct vertices: nothing to draw.
    bool degenerate() const { return lon_.size() < 2; }

    // True when the outline touches or crosses `box`.
    bool intersects(const Box &box);

    // The parts of the outline inside `box` (its edges included), each as one
    // block, and the bitmap of the 16 sub-tiles of tile (x, y) at `zoom` whose
    // boxes, enlarged by `meters`, those parts reach.
    struct Clipped
    {
        std::vector<Block> blocks;
        std::uint16_t bitmap = 0;
    };
    Clipped clip(const Box &box, long long x, long long y, int zoom, int meters);

private:
    const GEOSGeometry *line();
    Clipped clip_with_geos(const Box &box, long long x, long long y, int zoom, int meters);
    Block whole_block() const;

    const GeosContext &geos_;
    // Vertices in degrees, repeated consecutive vertices dropped.
    std::vector<double> lon_;
    std::vector<double> lat_;
    Box bounds_;
    GeomPtr line_;
};

// Bitmap of the 16 sub-tiles (row by row from the north-west, most
// significant bit first) whose enlarged boxes `reaches` says the geometry reaches.
template<class Reaches>
std::uint16_t subtile_bitmap(long long x, long long y, int zoom, int meters, Reaches reaches)
{
    std::uint16_t bitmap = 0;
    int bit = 15;
    for (long long sy = 4 * y; sy < 4 * y + 4; ++sy) {
        for (long long sx = 4 * x; sx < 4 * x + 4; ++sx, --bit) {
            if (reaches(enlarged_tile_box(sx, sy, zoom + 2, meters)))
                bitmap = static_cast<std::uint16_t>(bitmap | (1u << bit));
        }
    }
    return bitmap;
}

// A GEOS polygon for the box.
GeomPtr box_geometry(const GeosContext &geos, const Box &box);

} // namespace vellaro::mapwriter
