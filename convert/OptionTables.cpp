// The option tables behind the window's drop-down lists and the command's options.

#include "OptionTables.h"

#include "Cadastre.h"

namespace vellaro {

// Each label doubles as the lookup key of line_style_for, so rewording one makes callers that
// still pass the old text fall back to highway=path without an error. The external linkage comes
// from the extern declaration in the header; a const vector defined without it would be local to
// this file.
const std::vector<StyleOption> DEFAULT_LINE_OPTIONS = {
    {"등산로 (highway=path) - 점선 [기본]",
     {"highway", "path"},
     {"갈색 점선 (도로보다 가늘게)", "갈색 점선"}},
    {"비포장 (highway=track) - 갈색", {"highway", "track"}, {"갈색 선", "갈색 선"}},
    {"도로 (highway=residential) - 흰색",
     {"highway", "residential"},
     {"테두리 있는 흰 도로 (진짜 도로와 구별되지 않음)", "흰 도로 (진짜 도로와 구별되지 않음)"}},
    {"지적경계 (boundary=administrative)", {"boundary", "administrative"}, {"", "보라색 가는 선"}},
    {"물길 (waterway=stream)", {"waterway", "stream"}, {"파란 물길", "파란 물길"}},
    {"울타리 (barrier=fence)", {"barrier", "fence"}, {"회색 가는 선 (15 이상)", "회색 가는 선"}},
    {std::string(CADASTRE_STYLE_LABEL),
     kParcelStyle,
     {"", "도로 아래의 갈색 지적 경계선 (메뉴: 경계)"}},
};

// The last entry shares its label with the last line option, but the tag differs: this table gives
// kLotStyle, the other kParcelStyle.
const std::vector<StyleOption> DEFAULT_POINT_OPTIONS = {
    {"지번/이름 (place=locality) [기본]",
     {"place", "locality"},
     {"기울인 지명 글씨 (14 이상, 우선순위가 높아 길 이름을 밀어냄)", "회색 지명 글씨"}},
    {"산봉우리 (natural=peak)",
     {"natural", "peak"},
     {"산 모양 기호와 굵은 글씨", "갈색 점과 글씨"}},
    {"관광지 (tourism=attraction)",
     {"tourism", "attraction"},
     {"갈색 별 기호와 굵은 글씨", "보라색 기울인 글씨"}},
    {"단순 점 (natural=point)", {"natural", "point"}, {"", "회색 점과 작은 글씨 (16 이상)"}},
    {std::string(CADASTRE_STYLE_LABEL),
     kLotStyle,
     {"", "길 이름과 지명에 양보하는 지번, 지목마다 다른 색 (메뉴: 지번, 지목 색)"}},
};

// Only the code column is handed on by crs_code_for; the names in parentheses are still part of
// the key.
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
// The header's default, "5 (시/군/구)", repeats an entry here character for character; change both
// together.
const std::vector<std::string> SPLIT_LEN_CHOICES = {"전체", "5 (시/군/구)", "2 (도)"};
const std::vector<std::string> ENGINE_CHOICES = {"내장", "Osmosis"};
const std::vector<std::string> OUTLINE_ZOOM_CHOICES = {"13", "14", "15", "16"};
const std::vector<std::string> LABEL_ZOOM_CHOICES = {"15", "16", "17", "18"};

std::string style_tooltip(const StyleOption &o)
{
    // Returns a string by value because the two branches differ: a fixed phrase for empty looks,
    // otherwise a copy.
    const auto said = [](const std::string &looks) {
        return looks.empty() ? std::string("아무것도 그리지 않음") : looks;
    };
    return o.label + "\n기본 테마 (Mapsforge 기본, 대부분의 앱): " + said(o.looks.default_theme)
        + "\n동봉 테마 (vellaro-theme.xml): " + said(o.looks.shipped_theme);
}

namespace {

// Scans in table order, so of two equal labels the first wins. No match gives nullopt, leaving the
// fallback to the caller.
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
    // The fallback repeats the tag of the entry marked [기본], so an unknown label acts like the
    // default choice.
    return find_style(DEFAULT_LINE_OPTIONS, label).value_or(TagPair {"highway", "path"});
}

TagPair point_style_for(std::string_view label)
{
    return find_style(DEFAULT_POINT_OPTIONS, label).value_or(TagPair {"place", "locality"});
}

// None has two meanings the caller cannot tell apart: automatic detection was chosen, or the label
// is unknown. A bare "EPSG:5186" also gives none, since the whole label must match.
std::optional<std::string> crs_code_for(std::string_view label)
{
    for (const CrsOption &o : CRS_OPTIONS) {
        if (o.label == label)
            return o.code;
    }
    return std::nullopt;
}

// Keeps table order, so position i in the result is entry i of the table.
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
