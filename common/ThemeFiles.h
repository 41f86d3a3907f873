#pragma once
// The names of the render theme's files a run writes beside its maps. The
// folder listing knows them too: the zipped theme is no input zip.

#include <string_view>

namespace vellaro {

inline constexpr std::string_view kThemeFileName = "vellaro-theme.xml";
inline constexpr std::string_view kThemeZipName = "vellaro-theme.zip";
inline constexpr std::string_view kThemeRulesName = "vellaro-theme-rules.xml";

} // namespace vellaro
