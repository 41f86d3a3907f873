// The Windows side of this program's own environment variables.

#include "Environment.h"

#include "Wide.h"

#include <windows.h>

namespace vellaro {

std::optional<std::string> environment_value(std::string_view name)
{
    const std::wstring wide_name = wide_from_utf8(name);
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(n);
    return utf8_from_wide(value);
}

} // namespace vellaro
