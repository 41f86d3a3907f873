#pragma once
// `vellaro-convert --render MAP.map OUT.png [--zoom Z] [--center LAT,LON] [--size WxH]`:
// the map view's picture of a map, drawn without a window.

#include <string>
#include <vector>

namespace vellaro {

// Whether the arguments ask for a picture rather than a conversion.
bool is_render_command(const std::vector<std::string> &args);
// Draws the picture; the process's exit code (0, 1 failed, 2 usage).
int run_render_command(const std::vector<std::string> &args);

} // namespace vellaro
