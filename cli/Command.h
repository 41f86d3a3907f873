#pragma once
// vellaro-convert from its arguments to its exit status: the command line,
// the window's proposal for the folder, the run, and the signals that stop it.

#include <string>
#include <vector>

namespace vellaro::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The whole command on `args` (the arguments after the program's name):
// log lines on standard output, usage errors on standard error. Gives the
// exit status: 0 when every file (region) gave a verified map, 1 when any
// failed or the folder holds no shapefile, 2 for a usage error, 128 + the
// signal when one stopped the run.
int run_command(const std::vector<std::string> &args);

} // namespace vellaro::cli
