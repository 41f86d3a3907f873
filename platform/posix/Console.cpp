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

} // namespace vellaro
