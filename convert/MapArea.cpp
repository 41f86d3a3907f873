// The area every map covers, and the count of what lies in it before a build.

#include "MapArea.h"

#include <algorithm>
#include <cstdio>

namespace vellaro {

namespace {

// The edges count as inside. A NaN coordinate fails the comparisons and so counts as outside.
bool point_in_area(double x, double y)
{
    return x >= MapArea::kMinLon && x <= MapArea::kMaxLon && y >= MapArea::kMinLat
        && y <= MapArea::kMaxLat;
}

// Two opposite corners are enough, because the area is itself an upright rectangle.
bool envelope_within_area(const Bounds &b)
{
    return point_in_area(b.minx, b.miny) && point_in_area(b.maxx, b.maxy);
}

// Compares boxes only, and touching is enough. A slanted shape whose box overlaps a corner of the
// area passes even if the shape itself stays outside.
bool envelope_meets_area(const Bounds &b)
{
    return b.maxx >= MapArea::kMinLon && b.minx <= MapArea::kMaxLon && b.maxy >= MapArea::kMinLat
        && b.miny <= MapArea::kMaxLat;
}

// The label point of a shape that crosses the edge of the area.
bool label_in_area(const GeosContext &geos, const GEOSGeometry *g)
{
    GeomPtr p = make_geom(geos, GEOSPointOnSurface_r(geos.handle(), g));
    double x = 0, y = 0;
    if (!p || GEOSGeomGetX_r(geos.handle(), p.get(), &x) == 0
        || GEOSGeomGetY_r(geos.handle(), p.get(), &y) == 0)
        return true; // the writer repairs such a shape; take its part in the area as its label's
    return point_in_area(x, y);
}

std::string degrees(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

} // namespace

// Shapes without an envelope are left out of every count and of the extent. GEOS is asked only
// about shapes whose box crosses the edge, which spares the rest a conversion.
AreaCount count_in_map_area(const FeatureTable &table, const GeosContext &geos)
{
    AreaCount c;
    for (const Shape &g : table.geoms) {
        const std::optional<Bounds> envelope = g.envelope();
        if (!envelope)
            continue;
        const Bounds &b = *envelope;
        ++c.shapes;
        merge_bounds(c.extent, b);
        // A box wholly inside holds the label point too, so both counts go up without computing
        // it.
        if (envelope_within_area(b)) {
            ++c.outlines_inside;
            ++c.labels_inside;
        } else if (envelope_meets_area(b)) {
            ++c.outlines_inside;
            if (label_in_area(geos, g.to_geos(geos).get()))
                ++c.labels_inside;
        }
    }
    return c;
}

// False means no map can come of the data, true that at least one outline counts as inside, even
// when a warning was logged.
bool judge_map_area(const AreaCount &count, const std::optional<std::string> &crs_code,
                    const LogFn &log)
{
    if (count.shapes == 0) {
        log("❌ 지도에 넣을 도형이 없습니다: 모든 행의 도형이 비어 있습니다.", LogTag::Error);
        return false;
    }
    if (count.outlines_inside == 0) {
        // The extent is there to read, since count_in_map_area merges a box into it for each shape
        // it counts.
        const Bounds &e = *count.extent;
        log("❌ " + MapArea::log_text()
                + " 안에 들어오는 도형이 없어 빈 지도가 됩니다. 데이터 범위: 북위 "
                + degrees(e.miny) + "~" + degrees(e.maxy) + "°, 동경 " + degrees(e.minx) + "~"
                + degrees(e.maxx) + "°. 좌표계(" + crs_code.value_or("자동 감지")
                + ")가 데이터와 맞는지 확인하세요.",
            LogTag::Error);
        return false;
    }
    // Neither subtraction can wrap, as both inside counts grow only along with shapes. With 100
    // shapes, 98 outlines and 95 labels inside, the warning names 2 outlines and 5 labels.
    const std::size_t outlines_out = count.shapes - count.outlines_inside;
    const std::size_t labels_out = count.shapes - count.labels_inside;
    if (outlines_out > 0 || labels_out > 0) {
        log("⚠️ 도형 " + std::to_string(count.shapes) + "개 중 테두리 "
                + std::to_string(outlines_out) + "개, 중심점 " + std::to_string(labels_out)
                + "개가 " + MapArea::log_text() + " 밖에 있어 지도에 나오지 않습니다.",
            LogTag::Warn);
    }
    return true;
}

} // namespace vellaro
