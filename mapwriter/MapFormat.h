// Facts of the Mapsforge binary map format that the writer, the reader and the verdict share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellaro::mapwriter::format {

// The file opens with the magic text, then the header size (4 bytes), the
// format version (4 bytes) and the file size (8 bytes), all big-endian.
constexpr std::string_view kMagic = "mapsforge binary OSM";
constexpr std::size_t kFileSizeOffset = kMagic.size() + 8;
// The creation date (8 bytes, milliseconds since 1970) follows the file size.
constexpr std::size_t kCreationDateOffset = kFileSizeOffset + 8;
constexpr std::uint32_t kWrittenVersion = 3;

// Header flags.
constexpr std::uint8_t kHeaderDebug = 0x80;
constexpr std::uint8_t kHeaderStartPosition = 0x40;
constexpr std::uint8_t kHeaderStartZoom = 0x20;
constexpr std::uint8_t kHeaderLanguages = 0x10;
constexpr std::uint8_t kHeaderComment = 0x08;
constexpr std::uint8_t kHeaderCreatedBy = 0x04;

// Point flags.
constexpr std::uint8_t kPoiName = 0x80;
constexpr std::uint8_t kPoiHouseNumber = 0x40;
constexpr std::uint8_t kPoiElevation = 0x20;

// Way flags.
constexpr std::uint8_t kWayName = 0x80;
constexpr std::uint8_t kWayHouseNumber = 0x40;
constexpr std::uint8_t kWayRef = 0x20;
constexpr std::uint8_t kWayLabel = 0x10;
constexpr std::uint8_t kWayBlocks = 0x08;
constexpr std::uint8_t kWayDoubleDelta = 0x04;

// Debug signatures and the tile index.
constexpr std::size_t kSignatureLength = 32;
constexpr std::size_t kIndexSignatureLength = 16;
constexpr std::uint64_t kIndexOffsetMask = 0x7FFFFFFFFFULL;

} // namespace vellaro::mapwriter::format
