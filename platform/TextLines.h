#pragma once
// The line ending of text files written here.

// LineEnd.h comes from platform/windows or platform/posix, as the build chooses;
// it defines `constexpr std::string_view line_end()`: "\r\n" or "\n".
#include "LineEnd.h"
