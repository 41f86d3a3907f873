// The region code file loader on arbitrary bytes. Properties: it never fails
// loudly; what it stores is trimmed, comma-free and one line long; lookups give
// the stored names; valid UTF-8 is read as UTF-8.

#include "Encoding.h"
#include "FuzzCheck.h"
#include "RegionTable.h"
#include "Unicode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vellaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    RegionTable table;
    const bool loaded = parse_sigungu_bytes(bytes, table);
    FUZZ_CHECK(loaded
               == (is_valid_in(bytes, Encoding::Utf8) || is_valid_in(bytes, Encoding::Cp949)));
    if (!loaded) {
        FUZZ_CHECK(table.size() == 0);
        return 0;
    }
    const std::size_t commas
        = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), ','));
    FUZZ_CHECK(table.size() <= commas);
    for (const auto &[code, name] : table.SIGUNGU_DICT) {
        for (const std::string *s : {&code, &name}) {
            FUZZ_CHECK(trim_table_space(*s) == *s);
            FUZZ_CHECK(s->find_first_of(",\r\n") == std::string::npos);
            FUZZ_CHECK(is_valid_in(*s, Encoding::Utf8));
        }
        FUZZ_CHECK(table.get_korean_name(code) == name);
    }
    if (is_valid_in(bytes, Encoding::Utf8)) {
        // Every stored text is a piece of the file itself.
        for (const auto &[code, name] : table.SIGUNGU_DICT)
            FUZZ_CHECK(bytes.find(code) != std::string_view::npos
                       && bytes.find(name) != std::string_view::npos);
    }
    return 0;
}
