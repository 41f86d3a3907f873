// The Windows side of the console: UTF-8 output and colours in a Windows console.

#include "Console.h"

#include "Wide.h"

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include <shellapi.h> // after windows.h, which it needs

namespace vellaro {

namespace {

// UTF-8 text to a console, as the UTF-16 every console shows whatever its code page.
void write_wide(HANDLE console, std::string_view utf8)
{
    const std::wstring text = wide_from_utf8(utf8);
    DWORD written = 0;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The length of `utf8` without a character cut short at its end (whose
// remaining bytes are still to come).
std::size_t whole_characters(std::string_view utf8)
{
    const std::size_t n = utf8.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto byte = static_cast<unsigned char>(utf8[n - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

// A console's stream: UTF-8 written to it goes to the console as UTF-16, line
// by line and on every flush, which every console shows whatever its code page
// (bytes written to a console are read in its code page, which Wine's console
// and older Windows consoles do not take as UTF-8).
class ConsoleStream : public std::streambuf
{
public:
    explicit ConsoleStream(HANDLE console)
        : console_(console)
    {
    }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        pending_.push_back(traits_type::to_char_type(c));
        if (c == '\n')
            write_out();
        return c;
    }
    std::streamsize xsputn(const char *text, std::streamsize n) override
    {
        pending_.append(text, static_cast<std::size_t>(n));
        if (std::string_view(text, static_cast<std::size_t>(n)).find('\n')
            != std::string_view::npos)
            write_out();
        return n;
    }
    int sync() override
    {
        write_out();
        return 0;
    }

private:
    void write_out()
    {
        const std::size_t ready = whole_characters(pending_);
        if (ready == 0)
            return;
        write_wide(console_, std::string_view(pending_).substr(0, ready));
        pending_.erase(0, ready);
    }

    HANDLE console_;
    std::string pending_;
};

// `stream` writes through a ConsoleStream when `which` is a console; else as before.
void write_wide_when_console(std::ostream &stream, DWORD which)
{
    HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode))
        return;
    SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    stream.flush();
    // Never destroyed: the standard streams are flushed after static objects go.
    stream.rdbuf(new ConsoleStream(h));
}

} // namespace

void prepare_console()
{
    SetConsoleOutputCP(CP_UTF8);
    write_wide_when_console(std::cout, STD_OUTPUT_HANDLE);
    write_wide_when_console(std::cerr, STD_ERROR_HANDLE);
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
    std::cout.flush();
    std::fflush(stdout);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) {
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
        return;
    }
    write_wide(out, utf8);
}

void wait_for_key()
{
    const wint_t key = _getwch();
    if (key == 0 || key == 0xE0)
        _getwch(); // the second half of a function or arrow key
}

} // namespace vellaro
