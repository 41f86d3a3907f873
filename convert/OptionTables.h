#pragma once
// The option tables behind the window's drop-down lists: labels in list order
// and the values a run takes from them. Shared by the window and the headless
// command, so no widgets here.

#include "TagPair.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro {

// How a style looks in the two themes its maps meet most: Mapsforge's
// default theme (built into most apps) and the theme shipped with the maps
// (vellaro-theme.xml). Empty: that theme draws nothing with it.
struct StyleLooks
{
    std::string default_theme;
    std::string shipped_theme;
};

struct StyleOption
{
    std::string label;
    TagPair tag;
    StyleLooks looks;
};

// The label the cadastral pair has in both style lists.
inline constexpr std::string_view CADASTRE_STYLE_LABEL
    = "지적도 전용 (cadastre=parcel / cadastre=lot)";

// The tooltip of a style: its label, then what each theme draws with it.
std::string style_tooltip(const StyleOption &option);

struct CrsOption
{
    std::string label;
    std::optional<std::string> code; // none: each shapefile's own system applies
};

// Label -> tag put on every polygon outline.
extern const std::vector<StyleOption> DEFAULT_LINE_OPTIONS;
// Label -> tag put on every label point.
extern const std::vector<StyleOption> DEFAULT_POINT_OPTIONS;
// Label -> reference system the input is taken to be in.
extern const std::vector<CrsOption> CRS_OPTIONS;

// Fixed lists held by their drop-down lists alone.
extern const std::vector<std::string> ENCODING_CHOICES; // "Auto", "cp949", "utf-8", "euc-kr"
extern const std::vector<std::string> MEMORY_CHOICES; // "4G" .. "24G"
extern const std::vector<std::string> SPLIT_LEN_CHOICES; // "전체", "5 (시/군/구)", "2 (도)"
extern const std::vector<std::string> ENGINE_CHOICES; // "내장", "Osmosis"
extern const std::vector<std::string> OUTLINE_ZOOM_CHOICES; // "13" .. "16"
extern const std::vector<std::string> LABEL_ZOOM_CHOICES; // "15" .. "18"

inline constexpr std::string_view DEFAULT_ENCODING_CHOICE = "Auto";
inline constexpr std::string_view DEFAULT_MEMORY_CHOICE = "8G";
inline constexpr std::string_view DEFAULT_CRS_CHOICE = "자동 감지";
inline constexpr std::string_view DEFAULT_SPLIT_LEN_CHOICE = "5 (시/군/구)";
inline constexpr std::string_view DEFAULT_ENGINE_CHOICE = "내장";
inline constexpr std::string_view DEFAULT_OUTLINE_ZOOM_CHOICE = "13";
inline constexpr std::string_view DEFAULT_LABEL_ZOOM_CHOICE = "16";

// Exact label lookups with the run's fallbacks.
TagPair line_style_for(std::string_view label); // ("highway", "path") when unknown
TagPair point_style_for(std::string_view label); // ("place", "locality") when unknown
std::optional<std::string> crs_code_for(std::string_view label); // none when unknown

std::vector<std::string> option_labels(const std::vector<StyleOption> &options);
std::vector<std::string> option_labels(const std::vector<CrsOption> &options);

} // namespace vellaro
