#pragma once
// A zip archive of files stored without compression, as apps that load
// zipped render themes read it. Standard library only.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellaro {

// The bytes of a zip archive holding each (name, bytes) pair in order,
// stored (method 0), names in UTF-8 (flag bit 11), with a fixed time stamp
// (1 January 2020) so that the archive depends on its content alone.
std::string stored_zip(const std::vector<std::pair<std::string, std::string_view>> &files);

// The CRC-32 of `bytes` (the zip and PNG one, polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

} // namespace vellaro
