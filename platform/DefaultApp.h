#pragma once
// Opening files and web addresses with the user's default application.

#include <filesystem>
#include <string>

namespace vellaro {

// Opens `file` (or a folder, in the file manager) with the system's default
// application: on Windows the shell's default action (as a double click
// would; returns at once), on macOS "open" and elsewhere "xdg-open", run and
// waited for. False when the opening could not be started or the command
// reports failure (no application for the file).
bool open_with_default_app(const std::filesystem::path &file);

// Opens `address` (such as "https://example.org") in the default web browser
// without waiting for it. False when no browser could be started.
bool open_web_address(const std::string &address);

// Runs `program` (looked up on PATH) with `file` as its only argument and
// waits for it; its output goes where this program's goes. False when the
// program could not be started or did not end with status 0.
bool run_opener_command(const std::string &program, const std::filesystem::path &file);

} // namespace vellaro
