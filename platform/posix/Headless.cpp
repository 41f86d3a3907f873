// The POSIX side of drawing without a screen: X11 and Wayland need a display,
// Qt's offscreen plug-in does not.

#include "Headless.h"

namespace vellaro {

std::optional<std::string> headless_qt_platform()
{
    return std::string("offscreen");
}

} // namespace vellaro
