#pragma once
// The byte-level encodings of a Mapsforge binary map: big-endian fixed-size
// numbers, variable-length numbers, strings, 5-byte index entries and the
// delta coding of way coordinates. Standard library only.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vellaro::mapwriter {

// Appends encoded values to a growing byte vector.
class ByteWriter
{
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) { fixed(v, 2); }
    void u32(std::uint32_t v) { fixed(v, 4); }
    void u64(std::uint64_t v) { fixed(v, 8); }
    void i32(std::int32_t v) { fixed(static_cast<std::uint32_t>(v), 4); }
    // 40-bit big-endian number (tile index entries); throws std::out_of_range past 2^40 - 1.
    void five(std::uint64_t v);
    // Unsigned variable-length number: 7 bits a byte, least significant group
    // first, 0x80 on every byte but the last.
    void vbe_u(std::uint64_t v);
    // Signed variable-length number: sign and magnitude; the last byte holds 6
    // bits of magnitude and the sign in 0x40.
    void vbe_s(std::int64_t v);
    // Byte length (vbe_u) and the UTF-8 bytes.
    void string(std::string_view s);
    void raw(const std::uint8_t *data, std::size_t size)
    {
        bytes_.insert(bytes_.end(), data, data + size);
    }
    void raw(const std::vector<std::uint8_t> &data) { raw(data.data(), data.size()); }

    // Overwrites `size` bytes at `pos` with v, big-endian.
    void patch(std::size_t pos, std::uint64_t v, int size);

    const std::vector<std::uint8_t> &bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    void clear() { bytes_.clear(); }

private:
    void fixed(std::uint64_t v, int size);
    std::vector<std::uint8_t> bytes_;
};

// Number of bytes vbe_u / vbe_s take for v.
std::size_t vbe_u_size(std::uint64_t v);
std::size_t vbe_s_size(std::int64_t v);

enum class DeltaKind { Single, Double };

// Delta coding of one ring of (lat, lon) microdegree pairs, in place of the
// pairs: the first pair stays absolute, then each pair is the difference to
// the previous one (Single), or that difference less the previous
// difference (Double).
std::vector<std::int32_t> delta_encode(const std::int32_t *latlon, std::size_t nodes,
                                       DeltaKind kind);

// Sum of vbe_s sizes over every value of the rings, each coded with `kind`
// (the first absolute pair included). The way is written with whichever
// coding is shorter, single delta on a tie.
std::size_t delta_coded_size(const std::int32_t *latlon, std::size_t nodes, DeltaKind kind);

} // namespace vellaro::mapwriter
