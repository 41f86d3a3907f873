// The Windows side of where the program lives and how executables are named.

#include "ProgramFolder.h"

#include <vector>
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace vellaro {

std::filesystem::path program_folder()
{
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // When the path does not fit, GetModuleFileNameW returns the buffer size itself, so a length
    // equal to the size means a cut path and is treated like a failure.
    if (n == 0 || n >= buf.size())
        return std::filesystem::current_path();
    return std::filesystem::path(std::wstring(buf.data(), n)).parent_path();
}

std::filesystem::path user_data_folder()
{
    PWSTR folder = nullptr;
    std::filesystem::path base;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)))
        base = folder;
    // Runs after a failed call too: freeing null does nothing. On success base already holds its
    // own copy of the text.
    CoTaskMemFree(folder);
    if (base.empty())
        base = std::filesystem::temp_directory_path();
    return base / L"Vellaro";
}

std::string executable_file_name(std::string_view stem)
{
    return std::string(stem) + ".exe";
}

} // namespace vellaro
