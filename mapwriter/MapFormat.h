// Facts of the Mapsforge binary map format that the writer, the reader and the verdict share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellaro::mapwriter::format {

// The file opens with the magic text, then the header size (4 bytes), the
// format version (4 bytes) and the file size (8 bytes), all big-endian.
constexpr std::string_view kMagic = "mapsforge binary OSM";
constexpr std::size_t kHeaderSizeOffset = kMagic.size();
constexpr std::size_t kVersionOffset = kHeaderSizeOffset + 4;
constexpr std::size_t kFileSizeOffset = kVersionOffset + 4;
// The creation date (8 bytes, milliseconds since 1970) follows the file size.
constexpr std::size_t kCreationDateOffset = kFileSizeOffset + 8;
constexpr std::uint32_t kWrittenVersion = 3;
constexpr std::uint16_t kTilePixels = 256;
constexpr std::string_view kProjection = "Mercator";

// A zoom interval's record at the header's end: base, minimum and maximum
// zoom (1 byte each), then its sub-file's start and size (8 bytes each).
constexpr std::size_t kIntervalStartOffset = 3;
constexpr std::size_t kIntervalSizeOffset = kIntervalStartOffset + 8;
constexpr std::size_t kIntervalRecordSize = kIntervalSizeOffset + 8;

// A sub-file opens with its tile index: one entry per tile of its grid, row
// by row from the north-west, each the offset of the tile's block from the
// sub-file's start (an empty tile points where the next block starts).
constexpr std::size_t kIndexEntrySize = 5;
constexpr std::uint64_t kIndexOffsetMask = 0x7FFFFFFFFFULL;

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

// Debug signatures.
constexpr std::size_t kSignatureLength = 32;
constexpr std::size_t kIndexSignatureLength = 16;

// Limits of the Mapsforge reader (0.17.0).
constexpr std::uint32_t kMinHeaderSize = 70;
constexpr std::uint32_t kMaxHeaderSize = 1000000;
constexpr std::uint32_t kMinFileVersion = 3;
constexpr std::uint32_t kMaxFileVersion = 5;
constexpr std::int64_t kMinMapDate = 1200000000000;
constexpr int kMaxBaseZoom = 20;
constexpr int kMaxZoom = 22;
// It skips a tile block larger than this.
constexpr std::size_t kMaxTileBytes = 10000000;
// Coordinate rings in one way data block, and nodes in one ring.
constexpr std::size_t kMaxRings = 32767;
constexpr std::size_t kMinRingNodes = 2;
constexpr std::size_t kMaxRingNodes = 32767;

} // namespace vellaro::mapwriter::format
