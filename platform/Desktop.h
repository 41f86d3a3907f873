#pragma once
// Whether the window program has a desktop to open its window on.

namespace vellaro {

// True when a window can be shown: a desktop session to draw on (on Linux an
// X or Wayland display; Windows always has one), or QT_QPA_PLATFORM naming
// the platform Qt is to draw with (offscreen, vnc, ...).
bool desktop_available();

} // namespace vellaro
