// Reading shapefiles for the look before a run.

#include "DataPreview.h"

#include "FeatureTable.h"
#include "Geometry.h"
#include "GeosHandles.h"
#include "MapArea.h"
#include "PathText.h"
#include "ProjHandles.h"

#include <algorithm>
#include <cstdio>

namespace vellaro {

namespace {

// Degrees: about 10 m, plenty for a picture of a region.
constexpr double kPreviewTolerance = 0.0001;
// Points kept per file for the picture.
constexpr std::size_t kPreviewPoints = 200000;

// Thrown by the between_rows hook to unwind out of reading, reprojecting or simplifying. It has no
// std::exception base, so preview_shapefile can tell a stop from a failure.
struct Stopped
{
};

// Counts the points of the whole table first, so that one stride thins all its outlines evenly.
void keep_outlines(const FeatureTable &table, PreviewFile &out)
{
    std::size_t points = 0;
    for (const Shape &g : table.geoms)
        g.for_each_run([&points](const double *, std::size_t n, int) { points += n; });
    // Whole-number division, so the limit is approximate: 399,999 points still give a step of 1
    // and all are kept, while 500,000 give 2 and about half stay.
    const std::size_t step = std::max<std::size_t>(1, points / kPreviewPoints);
    for (const Shape &g : table.geoms) {
        g.for_each_run([&](const double *xy, std::size_t n, int) {
            auto &ring = out.outlines.emplace_back();
            for (std::size_t i = 0; i < n; i += step)
                ring.emplace_back(xy[2 * i], xy[2 * i + 1]);
            // The stride can miss the last point, which would leave a ring open or a line short.
            // With n = 10 and step 4 the loop keeps 0, 4 and 8, and this adds 9.
            if (n > 1 && (n - 1) % step != 0)
                ring.emplace_back(xy[2 * (n - 1)], xy[2 * (n - 1) + 1]);
        });
    }
}

void read_and_judge(const fs::path &shp, const std::optional<std::string> &crs_code,
                    const std::atomic<bool> *stop, PreviewFile &out)
{
    const GeosContext geos;
    const ProjContext proj;
    ReadOptions opts;
    opts.encoding = std::nullopt;
    opts.keep_columns.emplace();
    opts.crs = crs_code;
    // The same hook serves all three long steps below; with a null stop it never throws.
    opts.between_rows = [stop](std::size_t, std::size_t) {
        if (stop && *stop)
            throw Stopped {};
    };
    FeatureTable table = read_shapefile(shp, opts, geos);
    // Must come before simplifying, because kPreviewTolerance is in degrees. A table without a
    // coordinate system is left as it is, its numbers taken as degrees.
    if (table.crs && crs_text_form(*table.crs, proj) != "EPSG:4326")
        transform_table_to_wgs84(table, proj, opts.between_rows);
    simplify_table(table, kPreviewTolerance, opts.between_rows);
    const AreaCount count = count_in_map_area(table, geos);
    out.extent = count.extent;
    out.fits = judge_map_area(
        count, crs_code, [&out](const std::string &m, LogTag t) { out.words.emplace_back(m, t); });
    keep_outlines(table, out);
}

} // namespace

PreviewFile preview_shapefile(const fs::path &shp, const std::optional<std::string> &crs_code,
                              const std::atomic<bool> *stop)
{
    PreviewFile out;
    out.shp = shp;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(shp, ec);
    // A file whose size cannot be read goes on to the reader, whose exception then supplies the
    // words.
    if (!ec && size > kPreviewMaxBytes) {
        char mb[32];
        std::snprintf(mb, sizeof mb, "%.0f", double(size) / (1 << 20));
        out.words.emplace_back(
            "ℹ️ 파일이 커서(" + std::string(mb)
                + " MB) 미리 보기에서 뺐습니다. 변환하면 로그에서 확인할 수 있습니다.",
            LogTag::Info);
        return out;
    }
    try {
        read_and_judge(shp, crs_code, stop, out);
    } catch (const Stopped &) {
        out.words.clear();
    } catch (const std::exception &e) {
        // Outlines may be half gathered when something throws, so none are shown beside the error.
        out.outlines.clear();
        out.words.emplace_back("❌ " + std::string(e.what()), LogTag::Error);
    }
    return out;
}

} // namespace vellaro
