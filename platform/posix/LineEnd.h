#pragma once
// The POSIX side of text files' line endings.

#include <string_view>

namespace vellaro {

constexpr std::string_view line_end()
{
    return "\n";
}

} // namespace vellaro
