// The Windows side of opening files and web addresses with the default application.

#include "DefaultApp.h"

#include "ChildProcess.h"
#include "PathText.h"
#include "Wide.h"

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

namespace vellaro {

namespace {

bool shell_open(const std::wstring &target)
{
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

} // namespace

bool open_with_default_app(const std::filesystem::path &file)
{
    return shell_open(file.wstring());
}

bool open_web_address(const std::string &address)
{
    return shell_open(wide_from_utf8(address));
}

bool run_opener_command(const std::string &program, const std::filesystem::path &file)
{
    try {
        ChildCommand c;
        c.program = wide_from_utf8(program);
        c.arguments = {path_to_utf8(file)};
        const ChildResult r = run_child(c);
        return r.exited_normally && r.exit_code == 0;
    } catch (...) {
        return false;
    }
}

} // namespace vellaro
