#pragma once
// Inside the Windows side: UTF-8 <-> UTF-16 for the system's wide functions.

#include <string>
#include <string_view>

namespace vellaro {

std::wstring wide_from_utf8(std::string_view utf8);
std::string utf8_from_wide(std::wstring_view wide);

} // namespace vellaro
