// Small Unicode helpers over UTF-8 text, on ICU's character properties.

#include "Unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

namespace vellaro {

bool is_table_space(char32_t c)
{
    const auto cp = static_cast<UChar32>(c);
    if (u_charType(cp) == U_SPACE_SEPARATOR)
        return true;
    const UCharDirection dir = u_charDirection(cp);
    return dir == U_WHITE_SPACE_NEUTRAL || dir == U_BLOCK_SEPARATOR || dir == U_SEGMENT_SEPARATOR;
}

char32_t next_code_point(std::string_view utf8, std::size_t &i)
{
    UChar32 c = 0;
    auto idx = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t *>(utf8.data()), idx, static_cast<int32_t>(utf8.size()),
            c);
    i = static_cast<std::size_t>(idx);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(std::string &out, char32_t c)
{
    uint8_t buf[4];
    int32_t len = 0;
    UBool err = false;
    U8_APPEND(buf, len, 4, static_cast<UChar32>(c), err);
    if (err) {
        out.append("\xEF\xBF\xBD");
        return;
    }
    out.append(reinterpret_cast<const char *>(buf), static_cast<std::size_t>(len));
}

std::string trim_table_space(std::string_view utf8)
{
    std::size_t begin = 0;
    std::size_t end = utf8.size();
    // Leading.
    while (begin < end) {
        std::size_t j = begin;
        if (!is_table_space(next_code_point(utf8, j)))
            break;
        begin = j;
    }
    // Trailing: walk forward remembering the end of the last non-space.
    std::size_t last_end = begin;
    for (std::size_t i = begin; i < end;) {
        const char32_t c = next_code_point(utf8, i);
        if (!is_table_space(c))
            last_end = i;
    }
    return std::string(utf8.substr(begin, last_end - begin));
}

} // namespace vellaro
