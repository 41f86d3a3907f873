#pragma once
// Drawing pictures without a screen (the command's map pictures).

#include <optional>
#include <string>

namespace vellaro {

// The Qt platform plug-in a program that draws but shows no window should
// start with; none when the system's own plug-in works without a screen.
std::optional<std::string> headless_qt_platform();

} // namespace vellaro
