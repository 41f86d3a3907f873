#pragma once
// The text console of the command-line program.

#include <cstdio>
#include <string>
#include <vector>

namespace vellaro {

// Makes the console show UTF-8 output and colour sequences: on Windows,
// std::cout and std::cerr write to a console as UTF-16 (redirected to a file
// or a pipe, they write the UTF-8 bytes as they are); elsewhere nothing needs
// doing.
void prepare_console();

// The command-line arguments after the program name, as UTF-8. On Windows
// they are read wide from the system, so any character survives whatever the
// system's code page; elsewhere they are taken as given.
std::vector<std::string> utf8_arguments(int argc, char **argv);

// True when `stream` writes to a terminal (a console window on Windows).
bool is_terminal(std::FILE *stream);

// True when the console is the program's own, shared with no program that
// started it: on Windows, a console program opened from Explorer (a double
// click) gets a console window that closes as soon as the program ends.
// Started from a command prompt, a script or another program, and always
// elsewhere, false.
bool console_is_own_window();

// Writes UTF-8 text to standard output; on a Windows console as UTF-16, which
// every console shows whatever its code page.
void write_to_console(const std::string &utf8);

// Waits until a key is pressed on the console.
void wait_for_key();

} // namespace vellaro
