// The byte encoders of the map format: fixed and variable-length numbers, strings, delta coding.
#include "MapEncoding.h"

#include <cstdlib>
#include <stdexcept>

namespace vellaro::mapwriter {

void ByteWriter::fixed(std::uint64_t v, int size)
{
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
}

void ByteWriter::five(std::uint64_t v)
{
    if (v >> 40)
        throw std::out_of_range("index entry over 40 bits");
    fixed(v, 5);
}

void ByteWriter::vbe_u(std::uint64_t v)
{
    while (v >= 0x80) {
        bytes_.push_back(static_cast<std::uint8_t>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(v));
}

void ByteWriter::vbe_s(std::int64_t v)
{
    const bool negative = v < 0;
    // The magnitude of INT64_MIN does not fit; map coordinates never come near.
    std::uint64_t m
        = negative ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    while (m >= 0x40) {
        bytes_.push_back(static_cast<std::uint8_t>((m & 0x7f) | 0x80));
        m >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(m | (negative ? 0x40 : 0)));
}

void ByteWriter::string(std::string_view s)
{
    vbe_u(s.size());
    bytes_.insert(bytes_.end(), s.begin(), s.end());
}

void ByteWriter::patch(std::size_t pos, std::uint64_t v, int size)
{
    for (int i = size - 1; i >= 0; --i) {
        bytes_.at(pos + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

std::size_t vbe_u_size(std::uint64_t v)
{
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

std::size_t vbe_s_size(std::int64_t v)
{
    std::uint64_t m
        = v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    std::size_t n = 1;
    while (m >= 0x40) {
        m >>= 7;
        ++n;
    }
    return n;
}

std::vector<std::int32_t> delta_encode(const std::int32_t *latlon, std::size_t nodes,
                                       DeltaKind kind)
{
    std::vector<std::int32_t> out(2 * nodes);
    if (nodes == 0)
        return out;
    out[0] = latlon[0];
    out[1] = latlon[1];
    std::int32_t prev_dlat = 0;
    std::int32_t prev_dlon = 0;
    for (std::size_t i = 1; i < nodes; ++i) {
        const std::int32_t dlat = latlon[2 * i] - latlon[2 * i - 2];
        const std::int32_t dlon = latlon[2 * i + 1] - latlon[2 * i - 1];
        if (kind == DeltaKind::Single) {
            out[2 * i] = dlat;
            out[2 * i + 1] = dlon;
        } else {
            out[2 * i] = dlat - prev_dlat;
            out[2 * i + 1] = dlon - prev_dlon;
        }
        prev_dlat = dlat;
        prev_dlon = dlon;
    }
    return out;
}

std::size_t delta_coded_size(const std::int32_t *latlon, std::size_t nodes, DeltaKind kind)
{
    std::size_t total = 0;
    for (const std::int32_t v : delta_encode(latlon, nodes, kind))
        total += vbe_s_size(v);
    return total;
}

} // namespace vellaro::mapwriter
