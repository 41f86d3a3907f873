#pragma once
// What a map says about itself in its header, the same for both engines:
// the box of its data, the position and zoom an app opens it at, and a
// comment naming its source, edition, coordinate system, maker and counts.

#include "MapBox.h"
#include "MapInput.h"
#include "TagMapping.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro {

// Where a map's data came from.
struct MapOrigin
{
    std::string file_name; // the shapefile's name (UTF-8), "LSMD_CONT_LDREG_11650_202510.shp"
    std::string
        crs; // the input's coordinate system as the log names it ("EPSG:5186"); empty: unknown
};

struct MapDescription
{
    std::optional<mapwriter::MicroBox> box; // none: a map without data keeps the writer's area
    mapwriter::MicroPoint centre;
    int start_zoom = 13;
    std::string comment;
};

// The program's name and version as maps name their maker ("Vellaro Converter 0.1.0").
std::string program_name_and_version();

// The edition a file name holds: its last run of exactly six digits that
// reads as a year from 1990 and a month ("…_11650_202510.shp" → "202510").
std::optional<std::string> edition_of(std::string_view file_name);

// "원본 LSMD_….shp · 2025년 10월 판 · 좌표계 EPSG:5186 · 필지 1,523개 · 지번 1,520개 ·
// Vellaro Converter 0.1.0" (the edition and coordinate system only when known).
std::string map_comment(const MapOrigin &source, std::size_t outlines, std::size_t labels);

// The description of the map of `input`: its data's box and centre, the
// first zoom of outlines as the start zoom (where parcels show), the comment.
MapDescription describe_map(const mapwriter::MapInput &input, const MapOrigin &source,
                            MapZooms zooms);

// The first zoom levels a run's tag rules give outlines and label points
// (the lowest of each kind; the defaults where a kind has none).
MapZooms zooms_of(const mapwriter::TagRules &rules);

// The built-in writer's options set to the description.
void apply_description(const MapDescription &d, mapwriter::MapOptions &options);

// The same for the Mapsforge map writer: "bbox=…", "map-start-position=…",
// "map-start-zoom=…" (none without data), then "comment=" and its text.
std::vector<std::pair<std::string, std::string>> osmosis_description_args(const MapDescription &d);

} // namespace vellaro
