// The Windows side of the desktop check: a Windows session always has its desktop.

#include "Desktop.h"

namespace vellaro {

bool desktop_available()
{
    return true;
}

} // namespace vellaro
