// The POSIX side of opening files and web addresses with the default application.

#include "DefaultApp.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace vellaro {

namespace {

// Starts `program` with one argument; its output goes where ours goes.
bool spawn(const std::string &program, const std::string &argument, pid_t &pid)
{
    std::string prog = program;
    std::string arg = argument;
    char *argv[] = {prog.data(), arg.data(), nullptr};
    return ::posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) == 0;
}

// The child's exit status, or -1 when it did not exit normally.
int wait_for(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char *opener()
{
#if defined(__APPLE__)
    return "open";
#else
    return "xdg-open";
#endif
}

} // namespace

bool run_opener_command(const std::string &program, const std::filesystem::path &file)
{
    pid_t pid = 0;
    if (!spawn(program, file.string(), pid))
        return false;
    // xdg-open says by its status when no application could open the file.
    return wait_for(pid) == 0;
}

bool open_with_default_app(const std::filesystem::path &file)
{
    return run_opener_command(opener(), file);
}

bool open_web_address(const std::string &address)
{
    pid_t pid = 0;
    if (!spawn(opener(), address, pid))
        return false;
    std::thread([pid] { (void)wait_for(pid); }).detach(); // the browser may run long
    return true;
}

} // namespace vellaro
