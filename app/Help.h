#pragma once
// The help file and the maker's web address.

#include "Paths.h"

#include <string>

namespace vellaro {

inline constexpr const char *MAKER_SITE = MAKER_WEB_ADDRESS;

// The help text written when the help file is missing: nine lines.
std::string default_help_text();

// Writes the default help text when no entry named `help_file` exists.
// Never rewrites an existing file; failures are ignored.
void ensure_help_file(const fs::path &help_file);

// Opens `file` with the system's default application: the Windows shell; on
// macOS "open" and elsewhere "xdg-open", run and waited for (their exit status
// is not examined). False when the opening could not be started.
bool open_with_default_app(const fs::path &file);

// Runs `program` with `file` as its only argument and waits for it.
// False when the program could not be started.
bool run_opener_command(const std::string &program, const fs::path &file);

} // namespace vellaro
