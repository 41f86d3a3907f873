#pragma once
// This program's own environment variables.

#include <optional>
#include <string>
#include <string_view>

namespace vellaro {

// The value of environment variable `name` as UTF-8 (read wide on Windows);
// none when it is not set.
std::optional<std::string> environment_value(std::string_view name);

} // namespace vellaro
