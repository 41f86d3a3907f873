// The POSIX side of this program's own environment variables.

#include "Environment.h"

#include <cstdlib>

namespace vellaro {

std::optional<std::string> environment_value(std::string_view name)
{
    const char *value = std::getenv(std::string(name).c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace vellaro
