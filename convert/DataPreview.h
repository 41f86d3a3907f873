#pragma once
// A look at a folder's shapefiles before a run: each file read, simplified
// and reprojected to degrees as a conversion does it, its outlines thinned
// for a picture, and in words what keeps it from the map (a file that cannot
// be read, coordinates that do not fit their system, data outside the map's
// area) by the same judgement as a run.

#include "Log.h"
#include "Paths.h"
#include "Shape.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace vellaro {

struct PreviewFile
{
    fs::path shp;
    // Rings and lines in degrees: (longitude, latitude) pairs.
    std::vector<std::vector<std::pair<double, double>>> outlines;
    std::optional<Bounds> extent; // degrees; none when nothing could be read
    bool fits = false; // some of it lies in the map area
    std::vector<std::pair<std::string, LogTag>> words; // what a run would say against it
};

// Files larger than this are judged by a run only: the look leaves them out.
inline constexpr std::uintmax_t kPreviewMaxBytes = 64ull << 20;

// One file. `crs_code`: the coordinate system chosen in the window (none:
// each file's own .prj). Never throws: what goes wrong is in `words`.
PreviewFile preview_shapefile(const fs::path &shp, const std::optional<std::string> &crs_code,
                              const std::atomic<bool> *stop = nullptr);

} // namespace vellaro
