#pragma once
// The text console of the command-line program.

#include <cstdio>
#include <string>
#include <vector>

namespace vellaro {

// Makes the console show UTF-8 output and colour sequences (Windows switches
// its console code page; elsewhere nothing needs doing).
void prepare_console();

// The command-line arguments after the program name, as UTF-8. On Windows
// they are read wide from the system, so any character survives whatever the
// system's code page; elsewhere they are taken as given.
std::vector<std::string> utf8_arguments(int argc, char **argv);

// True when `stream` writes to a terminal (a console window on Windows).
bool is_terminal(std::FILE *stream);

} // namespace vellaro
