#pragma once
// Opening files and web addresses with the user's default application.

#include <filesystem>
#include <string>

namespace vellaro {

// Opens `file` with the system's default application: on Windows the shell's
// default action (as a double click would; returns at once), on macOS
// "open" and elsewhere "xdg-open", run and waited for (their exit status is not
// examined). False when the opening could not be started.
bool open_with_default_app(const std::filesystem::path &file);

// Opens `address` (such as "https://example.org") in the default web browser
// without waiting for it. False when no browser could be started.
bool open_web_address(const std::string &address);

// Runs `program` (looked up on PATH) with `file` as its only argument and
// waits for it; its output goes where this program's goes. False when the
// program could not be started.
bool run_opener_command(const std::string &program, const std::filesystem::path &file);

} // namespace vellaro
