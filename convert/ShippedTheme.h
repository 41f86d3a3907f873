#pragma once
// The render theme shipped with the maps (runtime/theme/vellaro-theme.xml,
// built into the program): the files a run writes beside its maps.

#include "Log.h"
#include "Paths.h"
#include "ThemeFiles.h"

#include <string>
#include <string_view>

namespace vellaro {

// The theme's text ('\n' line ends).
std::string_view shipped_theme_text();

// The theme's cadastral rules for pasting into another theme: the part
// between its "지적도 규칙" marks, without the style menu's categories (a
// theme without those categories would hide them) and with the lot numbers
// in their land categories' colours, under a comment that says where they go.
std::string theme_rules_snippet();

// Writes the theme, the same theme zipped (for apps that load zipped
// themes) and the rules snippet into `folder`, replacing earlier ones.
// Throws std::system_error when a file cannot be written.
void write_theme_files(const fs::path &folder);

// The same at the end of a run that made maps in `folder`, with a log line
// naming the files ("🎨 …"), or one saying why they could not be written
// (the maps stay made).
void write_theme_beside_maps(const fs::path &folder, const LogFn &log);

} // namespace vellaro
