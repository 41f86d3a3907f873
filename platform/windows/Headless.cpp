// The Windows side of drawing without a screen: the windows plug-in draws
// into images without showing anything (and is the one the package ships).

#include "Headless.h"

namespace vellaro {

std::optional<std::string> headless_qt_platform()
{
    return std::nullopt;
}

} // namespace vellaro
