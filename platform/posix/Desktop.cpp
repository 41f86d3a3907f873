// The POSIX side of the desktop check: an X or Wayland display in the environment.

#include "Desktop.h"

#include "Environment.h"

namespace vellaro {

bool desktop_available()
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const auto value = environment_value(name);
        if (value && !value->empty())
            return true;
    }
    return false;
}

} // namespace vellaro
