#pragma once
// Small Unicode helpers over UTF-8 text (ICU character properties).

#include <string>
#include <string_view>

namespace vellaro {

// White space as the region table and split codes use it: general category
// Zs, or bidirectional class WS, B or S. Takes in tab, line breaks, U+00A0 and
// U+3000; not U+FEFF.
bool is_table_space(char32_t c);

// Removes leading and trailing is_table_space characters from UTF-8 text.
std::string trim_table_space(std::string_view utf8);

// Decodes one code point at `i` and advances `i`. Invalid bytes give U+FFFD.
char32_t next_code_point(std::string_view utf8, std::size_t &i);
void append_utf8(std::string &out, char32_t c);

} // namespace vellaro
