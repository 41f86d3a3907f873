#pragma once
// One outline against tile boxes: does it reach the box, what of it lies in
// the box (cut at the box edges), and which sub-tiles it reaches. Cheap
// bounding-box answers first; GEOS decides the rest.

#include "GeosHandles.h"
#include "TileMath.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vellaro::mapwriter {

// A piece of an outline inside a tile: (lat, lon) microdegree pairs.
using Block = std::vector<std::int32_t>;

// The 16 sub-tiles of a tile two zoom levels down, row by row from the
// north-west, each enlarged like the tile.
using SubtileBoxes = std::array<Box, 16>;
SubtileBoxes subtile_boxes(long long x, long long y, int zoom, int meters);

// Bitmap of the sub-tiles `reaches` says the geometry reaches: the first
// sub-tile is the most significant bit.
template<class Reaches> std::uint16_t subtile_bitmap(const SubtileBoxes &boxes, Reaches reaches)
{
    std::uint16_t bitmap = 0;
    for (int i = 0; i < 16; ++i)
        if (reaches(boxes[i]))
            bitmap = static_cast<std::uint16_t>(bitmap | (1u << (15 - i)));
    return bitmap;
}

class WayGeometry
{
public:
    explicit WayGeometry(const GeosContext &geos)
        : geos_(geos)
    {
    }
    // Takes up another outline: `lat`/`lon` are microdegrees of its `n`
    // vertices. (One object serves outline after outline, keeping its buffers.)
    void assign(const std::int32_t *lat, const std::int32_t *lon, std::size_t n);

    const Box &bounds() const { return bounds_; }
    // Fewer than two distinct vertices: nothing to draw.
    bool degenerate() const { return lon_.size() < 2; }

    // True when the outline touches or crosses `box`.
    bool intersects(const Box &box);

    // The parts of the outline inside `box` (its edges included), each as one
    // block, and the bitmap of the sub-tiles whose boxes those parts reach.
    struct Clipped
    {
        std::vector<Block> blocks;
        std::uint16_t bitmap = 0;
    };
    Clipped clip(const Box &box, const SubtileBoxes &subtiles);

private:
    const GEOSGeometry *line();
    Clipped clip_with_geos(const Box &box, const SubtileBoxes &subtiles);
    Block whole_block() const;

    const GeosContext &geos_;
    // Vertices in degrees, repeated consecutive vertices dropped.
    std::vector<double> lon_;
    std::vector<double> lat_;
    Box bounds_;
    GeomPtr line_;
};

// A GEOS polygon for the box.
GeomPtr box_geometry(const GeosContext &geos, const Box &box);

} // namespace vellaro::mapwriter
