// The Windows side of the console: UTF-8 output and colours in a Windows console.

#include "Console.h"

#include "Wide.h"

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

namespace vellaro {

void prepare_console()
{
    SetConsoleOutputCP(CP_UTF8);
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode))
            SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

std::vector<std::string> utf8_arguments(int, char **)
{
    // argv holds the arguments in the system's code page, which cannot hold
    // every character; the wide command line can.
    std::vector<std::string> args;
    int n = 0;
    LPWSTR *wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 1; wargv && i < n; ++i)
        args.push_back(utf8_from_wide(wargv[i]));
    LocalFree(wargv);
    return args;
}

bool is_terminal(std::FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

bool console_is_own_window()
{
    // A console made for this program lists this program alone; a console
    // of a command prompt also lists the prompt (and a script's programs).
    DWORD ids[2];
    return GetConsoleProcessList(ids, 2) == 1;
}

void write_to_console(const std::string &utf8)
{
    std::fflush(stdout);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) {
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
        return;
    }
    const std::wstring text = wide_from_utf8(utf8);
    DWORD written = 0;
    WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void wait_for_key()
{
    const wint_t key = _getwch();
    if (key == 0 || key == 0xE0)
        _getwch(); // the second half of a function or arrow key
}

} // namespace vellaro
