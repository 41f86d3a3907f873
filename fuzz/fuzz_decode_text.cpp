// Strict text decoding: the first byte picks the encoding, the rest is the text.
// Properties: the three entry points agree; a decoded text encodes back to the
// same bytes; a failure names the first invalid byte, before which the text
// is valid.

#include "Encoding.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace vellaro;

namespace {

std::size_t error_position(const std::string &message)
{
    const std::string marker = "position ";
    const std::size_t at = message.rfind(marker);
    FUZZ_CHECK(at != std::string::npos);
    return std::stoul(message.substr(at + marker.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Encoding enc = static_cast<Encoding>(data[0] % 3);
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);

    const std::optional<std::string> text = try_decode(bytes, enc);
    FUZZ_CHECK(is_valid_in(bytes, enc) == text.has_value());
    try {
        const std::string strict = decode_strict(bytes, enc);
        FUZZ_CHECK(text && strict == *text);
        FUZZ_CHECK(is_valid_in(strict, Encoding::Utf8));
        FUZZ_CHECK(encode_strict(strict, enc) == bytes);
    } catch (const DecodeError &e) {
        FUZZ_CHECK(!text);
        const std::size_t position = error_position(e.what());
        FUZZ_CHECK(position < bytes.size());
        FUZZ_CHECK(is_valid_in(bytes.substr(0, position), enc));
    }
    return 0;
}
