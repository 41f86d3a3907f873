// Every test program runs with a home folder of its own in the build folder, made before main.
//
// So what goes by the home folder does the same on every machine, inside the
// build folder. Qt, for one, moves a file to the trash of its home folder only
// when both are on one file system, and otherwise to a `.Trash-<uid>` at the
// root of the file's volume: outside the build folder, were the user's home
// folder elsewhere.

#include <cstdlib>
#include <filesystem>

namespace {

const bool home_set = [] {
    const std::filesystem::path home = std::filesystem::path(VELLARO_BINARY_DIR) / "test-home";
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    return ::setenv("HOME", home.c_str(), 1) == 0;
}();

} // namespace
