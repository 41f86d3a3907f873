// The Windows side of the map-build script: cmd.exe.

#include "ScriptFlavour.h"

#include <windows.h>

namespace vellaro {

ScriptFlavour script_flavour()
{
    return ScriptFlavour::WindowsCmd;
}

std::filesystem::path script_interpreter()
{
    wchar_t system_dir[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return L"cmd.exe";
    return std::filesystem::path(std::wstring(system_dir, n)) / L"cmd.exe";
}

} // namespace vellaro
