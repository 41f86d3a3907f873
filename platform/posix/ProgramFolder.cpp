// The POSIX side of where the program lives and how executables are named.

#include "ProgramFolder.h"

#include "Environment.h"
#include "PathText.h"

#include <system_error>
#include <vector>
#if defined(__APPLE__)
#include <cstdint>
#include <mach-o/dyld.h>
#endif

namespace vellaro {

// Finds the folder of the running executable and the per-user data folder, and names executables.
// The executable's path comes from the dynamic loader on macOS and from the /proc/self/exe link
// elsewhere; if that lookup fails, the current folder is the answer. The data folder is built from
// environment variables alone, without touching the disk.
std::filesystem::path program_folder()
{
    namespace fs = std::filesystem;
    std::error_code ec;
#if defined(__APPLE__)
    std::vector<char> buf(4096);
    auto size = static_cast<std::uint32_t>(buf.size());
    if (_NSGetExecutablePath(buf.data(), &size) == 0) {
        const fs::path exe = fs::weakly_canonical(fs::path(buf.data()), ec);
        return (ec ? fs::path(buf.data()) : exe).parent_path();
    }
#else
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return exe.parent_path();
#endif
    return fs::current_path();
}

std::filesystem::path user_data_folder()
{
    const std::filesystem::path home = environment_value("HOME").value_or("/tmp");
#if defined(__APPLE__)
    return home / "Library" / "Application Support" / "Vellaro";
#else
    // With XDG_DATA_HOME set to "/data" the result is "/data/vellaro"; unset, empty or relative
    // values fall through to the folder under home.
    const std::optional<std::string> xdg = environment_value("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (xdg && !xdg->empty() && xdg->front() == '/')
        return path_from_utf8(*xdg) / "vellaro";
    return home / ".local" / "share" / "vellaro";
#endif
}

std::string executable_file_name(std::string_view stem)
{
    return std::string(stem);
}

} // namespace vellaro
