// The Windows side of the console: UTF-8 output and colours in a Windows console.

#include "Console.h"

#include "Wide.h"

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

} // namespace vellaro
