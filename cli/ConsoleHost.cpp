// The front end of the headless command: log lines on standard output.

#include "ConsoleHost.h"

#include "Console.h"

#include <cstdio>
#include <iostream>

namespace vellaro::cli {

namespace {

const char *colour_for(LogTag tag)
{
    switch (tag) {
    case LogTag::Info:
        return "\033[92m";
    case LogTag::Warn:
        return "\033[93m";
    case LogTag::Error:
        return "\033[91m";
    case LogTag::Debug:
        return "\033[96m";
    case LogTag::None:
        break;
    }
    return "";
}

} // namespace

ConsoleHost::ConsoleHost()
    : colour_(is_terminal(stdout))
{
}

void ConsoleHost::log(const std::string &msg, LogTag tag)
{
    const char *on = colour_ ? colour_for(tag) : "";
    const char *off = (colour_ && *on) ? "\033[0m" : "";
    // Every line of a message carries its tag's colour.
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = msg.find('\n', start);
        const std::string line = msg.substr(start, nl == std::string::npos ? nl : nl - start);
        std::cout << on << line << off << '\n';
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    std::cout.flush();
}

void ConsoleHost::run_finished()
{
    std::cout.flush();
}

} // namespace vellaro::cli
