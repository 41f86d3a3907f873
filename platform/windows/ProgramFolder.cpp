#include "ProgramFolder.h"

#include <vector>
#include <windows.h>

namespace vellaro {

std::filesystem::path program_folder()
{
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0 || n >= buf.size())
        return std::filesystem::current_path();
    return std::filesystem::path(std::wstring(buf.data(), n)).parent_path();
}

std::string executable_file_name(std::string_view stem)
{
    return std::string(stem) + ".exe";
}

} // namespace vellaro
