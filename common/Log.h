#pragma once
// Log lines and the sink that every subsystem reports through.

#include <functional>
#include <string>
#include <string_view>

namespace vellaro {

enum class LogTag { None, Info, Warn, Error, Debug };

// "INFO", "WARN", "ERROR", "DEBUG", or "" for LogTag::None.
std::string_view tag_name(LogTag tag);

// Appends one message (UTF-8; may hold line breaks of its own) to the console.
// The window routes it to the UI thread; the headless command prints it.
using LogFn = std::function<void(const std::string &msg, LogTag tag)>;

} // namespace vellaro
