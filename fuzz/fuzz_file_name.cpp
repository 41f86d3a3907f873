// Output file names from data: whatever the text, the cleaned-up name is one
// entry directly in its folder, free of characters Windows forbids.

#include "FileName.h"
#include "FuzzCheck.h"
#include "Paths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vellaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char *>(data), size);
    const std::string out = safe_file_base(name);

    FUZZ_CHECK(!out.empty());
    FUZZ_CHECK(out.size() == std::max<std::size_t>(name.size(), 1)); // one for one
    FUZZ_CHECK(out.find_first_of(std::string_view("/\\:*?\"<>|")) == std::string::npos);
    FUZZ_CHECK(std::none_of(out.begin(), out.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
    FUZZ_CHECK(out.find_first_not_of('.') != std::string::npos);

    const fs::path folder("out");
    const fs::path joined = folder / path_from_utf8(out);
    FUZZ_CHECK(joined.parent_path() == folder);
    FUZZ_CHECK(joined.lexically_normal().parent_path() == folder);
    FUZZ_CHECK(path_to_utf8(joined.filename()) == out);
    return 0;
}
