#pragma once
// Running an external program to its end with its output captured, and ending
// every such program (with whatever it started) when the program closes.

#include "Paths.h"

#include <string>
#include <utility>
#include <vector>

namespace vellaro {

struct ChildCommand
{
    fs::path program;
    std::vector<std::string> arguments; // UTF-8; handed over one by one
#ifdef _WIN32
    // When set, replaces `arguments`: the command-line text after the program,
    // passed to it exactly as written.
    std::string native_arguments;
#endif
    fs::path working_dir;
    // Added to (or replacing in) the inherited environment.
    std::vector<std::pair<std::string, std::string>> environment;
};

struct ChildResult
{
    bool exited_normally = false; // false when killed by a signal or crashed
    int exit_code = -1;
    // Standard output and standard error in the order written, read while the
    // child runs and decoded as UTF-8 with every bad sequence replaced by U+FFFD.
    std::string output;
};

// Starts the child, reads its output until it ends and waits without a time
// limit. Standard input is empty. On POSIX the child leads a process group of
// its own, and on Linux it is killed when the thread that started it dies; on
// Windows it runs without a console window, inside a job object that ends it
// when this program ends. Throws std::runtime_error when it cannot be started.
ChildResult run_child(const ChildCommand &command);

#ifdef _WIN32
// The Windows command interpreter (cmd.exe in the system folder).
fs::path command_interpreter();
#endif

// Kills every child of run_child that is still running, together with every
// process it started (its process group on POSIX, its job on Windows). The
// run_child calls then return as for a killed child. Safe from any thread.
void terminate_children();

} // namespace vellaro
