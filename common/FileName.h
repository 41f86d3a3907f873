#pragma once
// Output file names made from data or from the region table.

#include <string>
#include <string_view>

namespace vellaro {

// A base name that stands directly in its output folder on every platform:
// the path separators "/" and "\", the characters Windows forbids in a file
// name (: * ? " < > |) and the control characters U+0000..U+001F each become
// "_". A name that would still mean the folder itself or its parent ("", ".",
// "..", or dots alone) has each of its characters replaced too. Every other
// character, blanks and Korean text included, stays.
std::string safe_file_base(std::string_view name);

} // namespace vellaro
