// Zip archives of stored files.
#include "StoredZip.h"

#include <array>

namespace vellaro {

namespace {

void le(std::string &out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

constexpr std::uint16_t kUtf8Names = 1u << 11;
constexpr std::uint16_t kDosTime = 0; // 00:00:00
constexpr std::uint16_t kDosDate = (2020 - 1980) << 9 | 1 << 5 | 1; // 2020-01-01

// The fields a local header and a central directory entry share, from
// "version needed" to the name length.
void common_fields(std::string &out, std::uint32_t crc, std::size_t size, std::size_t name)
{
    le(out, 20, 2); // version needed: 2.0
    le(out, kUtf8Names, 2);
    le(out, 0, 2); // stored
    le(out, kDosTime, 2);
    le(out, kDosDate, 2);
    le(out, crc, 4);
    le(out, static_cast<std::uint32_t>(size), 4); // compressed size
    le(out, static_cast<std::uint32_t>(size), 4); // size
    le(out, static_cast<std::uint32_t>(name), 2);
}

} // namespace

std::uint32_t crc32(std::string_view bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string stored_zip(const std::vector<std::pair<std::string, std::string_view>> &files)
{
    std::string out;
    std::string central;
    for (const auto &[name, bytes] : files) {
        const std::uint32_t crc = crc32(bytes);
        const auto offset = static_cast<std::uint32_t>(out.size());
        le(out, 0x04034b50, 4);
        common_fields(out, crc, bytes.size(), name.size());
        le(out, 0, 2); // extra field length
        out += name;
        out += bytes;

        le(central, 0x02014b50, 4);
        le(central, 20, 2); // made by: 2.0
        common_fields(central, crc, bytes.size(), name.size());
        le(central, 0, 2); // extra field length
        le(central, 0, 2); // comment length
        le(central, 0, 2); // disk number
        le(central, 0, 2); // internal attributes
        le(central, 0, 4); // external attributes
        le(central, offset, 4);
        central += name;
    }
    const auto central_at = static_cast<std::uint32_t>(out.size());
    out += central;
    le(out, 0x06054b50, 4);
    le(out, 0, 2); // this disk
    le(out, 0, 2); // disk of the central directory
    le(out, static_cast<std::uint32_t>(files.size()), 2);
    le(out, static_cast<std::uint32_t>(files.size()), 2);
    le(out, static_cast<std::uint32_t>(central.size()), 4);
    le(out, central_at, 4);
    le(out, 0, 2); // comment length
    return out;
}

} // namespace vellaro
