#include "Paths.h"

#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace vellaro {

fs::path path_from_utf8(std::string_view utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const fs::path &p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

AppPaths AppPaths::under(const fs::path &base_dir)
{
    AppPaths p;
    p.base_dir = base_dir;
    p.osmosis_dir = base_dir / "osmosis-0.48.3";
#ifdef _WIN32
    p.local_java_path = base_dir / "java8" / "bin" / "java.exe";
#else
    p.local_java_path = base_dir / "java8" / "bin" / "java";
#endif
    p.temp_mapping_file = base_dir / "tag-mapping-run.xml";
    p.split_dir = base_dir / "split_result";
    p.sigungu_file = base_dir / "sigungu_code.txt";
    p.help_file = base_dir / "help.txt";
    return p;
}

fs::path AppPaths::executable_dir()
{
#ifdef _WIN32
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    return fs::path(std::wstring(buf.data(), n)).parent_path();
#elif defined(__APPLE__)
    std::vector<char> buf(4096);
    auto size = static_cast<uint32_t>(buf.size());
    if (_NSGetExecutablePath(buf.data(), &size) == 0) {
        std::error_code ec;
        const fs::path exe = fs::weakly_canonical(fs::path(buf.data()), ec);
        return (ec ? fs::path(buf.data()) : exe).parent_path();
    }
    return fs::current_path();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return exe.parent_path();
    return fs::current_path();
#endif
}

} // namespace vellaro
