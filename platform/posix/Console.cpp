// The POSIX side of the console: arguments and output are UTF-8 as they are.

#include "Console.h"

#include <unistd.h>

namespace vellaro {

void prepare_console()
{
    // Terminals here take UTF-8 and colour sequences as they are.
}

std::vector<std::string> utf8_arguments(int argc, char **argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

bool is_terminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

bool console_is_own_window()
{
    // A terminal here belongs to whoever opened it, never to the program alone.
    return false;
}

void write_to_console(const std::string &utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void wait_for_key()
{
    std::getchar();
}

} // namespace vellaro
