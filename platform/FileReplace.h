#pragma once
// Putting a finished file in place of another in one step.

#include <filesystem>
#include <system_error>

namespace vellaro {

// Renames `from` to `to` in one step, replacing a file at `to` (on Windows
// too, where a plain rename refuses an existing target): a reader of `to`
// sees the old file or the new one, never a part. Both lie in one folder.
// Gives the system's error, or none.
std::error_code replace_file(const std::filesystem::path &from, const std::filesystem::path &to);

} // namespace vellaro
