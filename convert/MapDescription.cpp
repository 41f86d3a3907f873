// A map's header description from its data and source, for both engines.
#include "MapDescription.h"

#include "MapReader.h"

#include <algorithm>
#include <cctype>

namespace vellaro {

// Builds a map's header description from its objects and its source, then hands it to the writer's
// options. describe_map takes the box from the input and the text from map_comment, which reads
// the edition out of the file name through edition_of. zooms_of derives from the tag rules the
// kind of zooms describe_map expects, and apply_description copies the finished description over.
// The functions share no state.
std::string program_name_and_version()
{
    return "Vellaro Converter " VELLARO_VERSION;
}

std::optional<std::string> edition_of(std::string_view name)
{
    std::optional<std::string> found;
    std::size_t i = 0;
    while (i < name.size()) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])))
            ++j;
        // The whole digit run is measured first, so an eight-digit date is skipped rather than cut
        // to six. In "_11650_202510" the five-digit run is passed over and 202510 is kept; a later
        // match replaces an earlier one.
        if (j - i == 6) {
            const int year = std::stoi(std::string(name.substr(i, 4)));
            const int month = std::stoi(std::string(name.substr(i + 4, 2)));
            if (year >= 1990 && month >= 1 && month <= 12)
                found = std::string(name.substr(i, 6));
        }
        i = j;
    }
    return found;
}

std::string map_comment(const MapOrigin &source, std::size_t outlines, std::size_t labels)
{
    std::string s = "원본 " + source.file_name;
    // stoi drops the leading zero of the month, so "202503" reads as 2025년 3월.
    if (const std::optional<std::string> e = edition_of(source.file_name))
        s += " · " + e->substr(0, 4) + "년 " + std::to_string(std::stoi(e->substr(4))) + "월 판";
    if (!source.crs.empty())
        s += " · 좌표계 " + source.crs;
    s += " · 필지 " + mapwriter::group_digits(outlines) + "개 · 지번 "
        + mapwriter::group_digits(labels) + "개 · " + program_name_and_version();
    return s;
}

MapDescription describe_map(const mapwriter::MapInput &input, const MapOrigin &source,
                            MapZooms zooms)
{
    MapDescription d;
    d.box = mapwriter::map_box_of(input);
    if (d.box)
        d.centre = mapwriter::box_centre(*d.box);
    d.start_zoom = zooms.outlines;
    std::size_t named = 0;
    for (const mapwriter::MapInput::Poi &p : input.pois)
        named += p.name.empty() ? 0 : 1;
    d.comment = map_comment(source, input.way_count(), named);
    return d;
}

MapZooms zooms_of(const mapwriter::TagRules &rules)
{
    MapZooms z;
    const auto lowest = [](const std::vector<mapwriter::TagRule> &kind, int fallback) {
        // 127 stands for "no rule seen"; the fallback is then the default that z still holds when
        // the lambda is called.
        int zoom = 127;
        for (const mapwriter::TagRule &r : kind)
            zoom = std::min(zoom, r.zoom_appear);
        return zoom == 127 ? fallback : zoom;
    };
    z.outlines = lowest(rules.ways, z.outlines);
    z.labels = lowest(rules.pois, z.labels);
    return z;
}

void apply_description(const MapDescription &d, mapwriter::MapOptions &o)
{
    // Without a box the area, start position and start zoom already in the options stay; the
    // comment is set either way.
    if (d.box) {
        mapwriter::set_map_area(o, *d.box);
        o.start_position = d.centre;
        o.start_zoom = d.start_zoom;
    }
    o.comment = d.comment;
}

} // namespace vellaro
