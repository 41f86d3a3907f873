// The option tables behind the window's drop-down lists and the command's options.

#include "OptionTables.h"

namespace vellaro {

// The label text is itself the lookup key, so rewording a label here makes callers that still pass
// the old text fall back to highway=path. The const tables are visible to other files only because
// the included header declares them extern.
const std::vector<StyleOption> DEFAULT_LINE_OPTIONS = {
    {"등산로 (highway=path) - 점선 [기본]", {"highway", "path"}},
    {"비포장 (highway=track) - 갈색", {"highway", "track"}},
    {"도로 (highway=residential) - 흰색", {"highway", "residential"}},
    {"지적경계 (boundary=administrative)", {"boundary", "administrative"}},
    {"물길 (waterway=stream)", {"waterway", "stream"}},
    {"울타리 (barrier=fence)", {"barrier", "fence"}},
};

const std::vector<StyleOption> DEFAULT_POINT_OPTIONS = {
    {"지번/이름 (place=locality) [기본]", {"place", "locality"}},
    {"산봉우리 (natural=peak)", {"natural", "peak"}},
    {"관광지 (tourism=attraction)", {"tourism", "attraction"}},
    {"단순 점 (natural=point)", {"natural", "point"}},
};

// Row one holds no code, so crs_code_for gives the same empty result for it as for an unknown
// label.
const std::vector<CrsOption> CRS_OPTIONS = {
    {"자동 감지", std::nullopt},
    {"EPSG:5179 (UTM-K)", "EPSG:5179"},
    {"EPSG:5174 (중부원점)", "EPSG:5174"},
    {"EPSG:5186 (중부원점 2010, 연속지적도)", "EPSG:5186"},
    {"EPSG:5181 (중부원점 GRS80)", "EPSG:5181"},
    {"EPSG:4326 (WGS84 경위도)", "EPSG:4326"},
    {"EPSG:5187 (동부원점 2010)", "EPSG:5187"},
    {"EPSG:32652 (UTM 52N)", "EPSG:32652"},
};

const std::vector<std::string> ENCODING_CHOICES = {"Auto", "cp949", "utf-8", "euc-kr"};
const std::vector<std::string> MEMORY_CHOICES = {"4G", "8G", "12G", "16G", "24G"};
// The default named in the header is the second entry here, not the first, and it repeats the
// text, so change both together.
const std::vector<std::string> SPLIT_LEN_CHOICES = {"전체", "5 (시/군/구)", "2 (도)"};
const std::vector<std::string> ENGINE_CHOICES = {"내장", "Osmosis"};

namespace {

// The first row whose label matches byte for byte wins; "highway=path" without the rest of its
// label finds nothing.
std::optional<TagPair> find_style(const std::vector<StyleOption> &options, std::string_view label)
{
    for (const StyleOption &o : options) {
        if (o.label == label)
            return o.tag;
    }
    return std::nullopt;
}

} // namespace

TagPair line_style_for(std::string_view label)
{
    // The fallback repeats the tag of the table's first row, which is marked [기본]; keep the two in
    // step.
    return find_style(DEFAULT_LINE_OPTIONS, label).value_or(TagPair {"highway", "path"});
}

TagPair point_style_for(std::string_view label)
{
    return find_style(DEFAULT_POINT_OPTIONS, label).value_or(TagPair {"place", "locality"});
}

std::optional<std::string> crs_code_for(std::string_view label)
{
    for (const CrsOption &o : CRS_OPTIONS) {
        if (o.label == label)
            return o.code;
    }
    return std::nullopt;
}

// Labels keep the table's order, so position i in the result is row i of the options.
std::vector<std::string> option_labels(const std::vector<StyleOption> &options)
{
    std::vector<std::string> labels;
    labels.reserve(options.size());
    for (const StyleOption &o : options)
        labels.push_back(o.label);
    return labels;
}

std::vector<std::string> option_labels(const std::vector<CrsOption> &options)
{
    std::vector<std::string> labels;
    labels.reserve(options.size());
    for (const CrsOption &o : options)
        labels.push_back(o.label);
    return labels;
}

} // namespace vellaro
