#pragma once
// Running an external program to its end with its output captured; ending one
// such program or all of them (with whatever they started); reacting to the
// requests to end this program that the system sends (signals, console events).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vellaro {

// How `arguments` become the child's command line.
enum class ArgumentForm {
    // Each argument reaches the child as it stands (on Windows: quoted by the
    // rules the C runtime uses to split a command line).
    Separate,
    // Windows: the arguments joined by blanks, unchanged, for programs that read
    // their command line by rules of their own (cmd.exe). Elsewhere the same as
    // Separate.
    Verbatim,
};

struct ChildCommand
{
    std::filesystem::path program;
    std::vector<std::string> arguments; // UTF-8
    ArgumentForm argument_form = ArgumentForm::Separate;
    std::filesystem::path working_dir; // empty: this program's current folder
    // Added to (or replacing in) the inherited environment; UTF-8.
    std::vector<std::pair<std::string, std::string>> environment;
};

struct ChildResult
{
    bool exited_normally = false; // false when killed or crashed
    int exit_code = -1;
    // Standard output and standard error in the order written, read while the
    // child runs, as UTF-8 with every ill-formed sequence replaced by U+FFFD.
    std::string output;
};

// Lets another thread end one run_child call's child with everything it
// started. A stop requested before the child starts ends it as soon as it has
// started. One ChildStop serves one run_child call at a time.
class ChildStop
{
public:
    void request();
    bool requested() const;

private:
    friend struct ChildStopAccess;
    mutable std::mutex mutex_;
    bool requested_ = false;
    std::uint64_t child_ = 0; // registry id of the running child, 0 when none
};

// Starts the child, reads its output until it ends and waits without a time
// limit. Standard input is empty. On POSIX the child leads a process group of
// its own (and on Linux is killed when the thread that started it dies); on
// Windows it runs without a console window inside a job object, which ends
// whatever is left of it when it ends and everything when this program ends.
// Throws std::runtime_error when it cannot be started.
ChildResult run_child(const ChildCommand &command, ChildStop *stop = nullptr);

// Kills every child of run_child that is still running, together with every
// process it started (its process group on POSIX, its job on Windows). The
// run_child calls then return as for a killed child. Safe from any thread.
void terminate_children();

// Calls `handler` on a thread of its own when the system asks this program to
// end: SIGINT, SIGTERM or SIGHUP on POSIX; Ctrl+C, Ctrl+Break, closing the
// console window, logging off or shutting down on Windows. The handler gets
// the signal's number (on Windows SIGINT for Ctrl+C and Ctrl+Break, SIGTERM
// for the others), so that the program can end with 128 + that number. It is
// expected to end the program (for Windows' close, log-off and shut-down
// events the system ends it anyway once the handler returns). A later call
// replaces the handler.
void on_termination_request(std::function<void(int signal)> handler);

} // namespace vellaro
