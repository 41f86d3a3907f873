// The parts of a table collected as the map writer's input, with the ids and
// the coordinates the OSM file gives them.
#include "MapParts.h"

#include "Cadastre.h"
#include "NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vellaro {

double osm_degrees(double v)
{
    // Quick answer where v * 1e7 is clearly not near a half (the product's
    // own rounding error is far below the margin); the text otherwise.
    const double scaled = v * 1e7;
    if (std::abs(scaled) < 2147483648.0) {
        const double fraction = std::abs(scaled - std::trunc(scaled));
        if (std::abs(fraction - 0.5) > 1e-6)
            return std::round(scaled) / 1e7;
    }
    // The digits of the OSM file's number without its point are the value in
    // units of 1e-7 degree; Java reads the text back as that quotient.
    char text[kCoordMaxChars];
    const char *end = write_coord(text, v);
    char digits[32];
    std::size_t n = 0;
    for (const char *p = text; p != end; ++p) {
        if (*p == '.')
            continue;
        if (n == sizeof digits)
            return v; // far outside any map; nothing to keep exact
        digits[n++] = *p;
    }
    long long units = 0;
    const auto r = std::from_chars(digits, digits + n, units);
    if (r.ec != std::errc())
        return v;
    return static_cast<double>(units) / 1e7;
}

MapInputBuilder::MapInputBuilder(const TagPair &line_style, const TagPair &point_style)
{
    input_.tags = {{line_style.key, line_style.value}, {point_style.key, point_style.value}};
    // The lot style's points carry their land category too: tag 2 + its index.
    if (carries_land_category(point_style)) {
        for (const std::string &code : land_category_codes())
            input_.tags.push_back({std::string(kLandCategoryKey), code});
    }
}

void MapInputBuilder::ring(const double *xy, std::size_t n)
{
    lat_.resize(n);
    lon_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        lon_[i] = osm_degrees(xy[2 * i]);
        lat_[i] = osm_degrees(xy[2 * i + 1]);
    }
    input_.add_way(lat_.data(), lon_.data(), n, 0);
    input_.way_id.push_back(next_way_++);
    next_node_ += static_cast<std::int64_t>(n);
}

void MapInputBuilder::expect(std::size_t rows, std::size_t points)
{
    // Room made once: growing by doubling would hold the old and the new
    // copy of the largest arrays at the same time.
    input_.way_lat.reserve(points);
    input_.way_lon.reserve(points);
    input_.way_start.reserve(rows + 1);
    input_.way_tag.reserve(rows);
    input_.way_id.reserve(rows);
    input_.pois.reserve(rows);
}

void MapInputBuilder::label(double x, double y, const std::string &name)
{
    mapwriter::MapInput::Poi poi {osm_degrees(y), osm_degrees(x), 1, name, next_node_++};
    if (input_.tags.size() > 2 && !name.empty()) {
        if (const std::optional<std::string> code = land_category_of(name)) {
            const std::vector<std::string> &codes = land_category_codes();
            poi.second_tag = static_cast<std::uint16_t>(
                2 + (std::find(codes.begin(), codes.end(), *code) - codes.begin()));
        }
    }
    input_.pois.push_back(std::move(poi));
}

} // namespace vellaro
