// The POSIX side of child processes: fork and exec in a process group of their own, signals.

#include "ChildProcess.h"

#include "ChildRegistry.h"
#include "PathText.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

// Runs a program by fork and exec, collects its output through a pipe and turns its wait status
// into a ChildResult. A second pipe tells the parent whether exec worked: it carries an errno on
// failure and just closes on success. The child is registered while the start mutex is still held,
// and is removed again on both ways out after that. Termination signals take a separate path: the
// signal handler writes the signal number into a pipe, and a watching thread reads it and calls
// the program's handler.
extern char **environ;

namespace vellaro {

namespace child_registry {

// A negative pid addresses the whole process group. The group id equals the child's pid because
// run_child makes the child the leader of its own group.
void kill_native(Native native)
{
    ::kill(-static_cast<pid_t>(native), SIGKILL);
}

} // namespace child_registry

namespace {

// A file descriptor that closes itself.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held so far before taking over the new one; the default of -1 leaves
    // the object empty.
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

void make_pipe(Fd &read_end, Fd &write_end)
{
    int fds[2];
#if defined(__linux__)
    // Close-on-exec is what makes the report pipe work: a successful exec closes the child's write
    // end, and the parent then reads end of file.
    const int made = ::pipe2(fds, O_CLOEXEC);
#else
    const int made = ::pipe(fds);
    if (made == 0) {
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    }
#endif
    if (made != 0)
        throw std::runtime_error(std::string("파이프를 만들 수 없습니다: ") + std::strerror(errno));
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
}

// Everything the child needs, made before fork: between fork and exec only
// async-signal-safe calls are allowed.
struct Prepared
{
    std::vector<std::string> argv_text;
    std::vector<char *> argv;
    std::vector<std::string> env_text;
    std::vector<char *> envp;
    std::string working_dir;
    std::string program;
};

Prepared prepare(const ChildCommand &command)
{
    Prepared p;
    p.program = command.program.string();
    p.working_dir = command.working_dir.string();
    p.argv_text.push_back(p.program);
    for (const std::string &a : command.arguments)
        p.argv_text.push_back(a);
    // Pointers are taken only after argv_text is complete, since a later push_back could move the
    // strings and leave them dangling. Returning the struct keeps them valid, because moving a
    // vector does not move its elements.
    for (std::string &a : p.argv_text)
        p.argv.push_back(a.data());
    p.argv.push_back(nullptr);

    // The map lets the command's variables replace inherited ones of the same name. Entries are
    // split at the first '=', so "A=b=c" gives the name A and the value "b=c".
    std::map<std::string, std::string> env;
    for (char **e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto &[name, value] : command.environment)
        env[name] = value;
    for (const auto &[name, value] : env) {
        std::string line = name;
        line.append("=").append(value);
        p.env_text.push_back(std::move(line));
    }
    for (std::string &e : p.env_text)
        p.envp.push_back(e.data());
    p.envp.push_back(nullptr);
    return p;
}

// In the child between fork and exec. Reports a failure by writing errno to
// `report` and ending.
[[noreturn]] void become_child(Prepared &p, pid_t parent, int output, int report)
{
    ::setpgid(0, 0);
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the parent died before prctl took effect
        ::_exit(127);
#else
    (void)parent;
#endif
    // Signals this program ignores or blocks must not stay so in the child.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        ::signal(sig, SIG_DFL);

    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_in >= 0)
        ::dup2(null_in, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    if (!p.working_dir.empty() && ::chdir(p.working_dir.c_str()) != 0) {
        const int err = errno;
        (void)!::write(report, &err, sizeof err);
        ::_exit(127);
    }
    // execvp takes the environment from this variable, so it must be replaced before the call.
    environ = p.envp.data();
    ::execvp(p.program.c_str(), p.argv.data());
    const int err = errno;
    (void)!::write(report, &err, sizeof err);
    ::_exit(127);
}

// Reads everything the child writes until its output closes or the child
// ends (what it left running may keep the pipe open).
std::string read_output(int fd, pid_t pid, int &status)
{
    std::string bytes;
    char buf[65536];
    bool ended = false;
    while (true) {
        pollfd p {fd, POLLIN, 0};
        // The 200 ms limit lets the loop check now and then whether the child has ended while a
        // process it started still holds the pipe open. Once it has ended, a limit of 0 only
        // drains what is already waiting.
        const int ready = ::poll(&p, 1, ended ? 0 : 200);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                bytes.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break; // end of output
        }
        if (ended)
            break; // nothing more is waiting
        // The loop goes round once more after the child is reaped, because it may have written its
        // last output between the poll and this call.
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    // The output closed before the child was reaped, so wait here; without this, status would stay
    // unset and a zombie would remain.
    if (!ended) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
    return bytes;
}

} // namespace

ChildResult run_child(const ChildCommand &command, ChildStop *stop)
{
    Prepared prepared = prepare(command);
    Fd out_read, out_write, report_read, report_write;
    make_pipe(out_read, out_write);
    make_pipe(report_read, report_write);

    const pid_t parent = ::getpid();
    pid_t pid = -1;
    std::uint64_t id = 0;
    {
        // Held from fork until the child is registered, so that terminate_children runs either
        // before the child exists or after it can be found, never in between.
        std::lock_guard lock(child_registry::start_mutex());
        pid = ::fork();
        if (pid == 0)
            become_child(prepared, parent, out_write.get(), report_write.get());
        if (pid < 0)
            throw std::runtime_error("프로그램을 시작할 수 없습니다: "
                                     + path_to_utf8(command.program) + ": " + std::strerror(errno));
        // Also here, so that a kill right after the start reaches the group.
        ::setpgid(pid, pid);
        id = child_registry::add(pid, stop);
    }
    // The parent must close its own copies of the write ends, or neither pipe would reach end of
    // file and the reads below would go on waiting.
    out_write.reset();
    report_write.reset();

    int start_error = 0;
    ssize_t n = 0;
    while ((n = ::read(report_read.get(), &start_error, sizeof start_error)) < 0
           && errno == EINTR) { }
    // A full int means that the child could not change folder or exec, for instance ENOENT for a
    // program that does not exist. After a successful exec, or a kill before it, the read gives 0
    // and the normal path follows.
    if (n == sizeof start_error) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        child_registry::remove(id, stop);
        throw std::runtime_error("프로그램을 시작할 수 없습니다: " + path_to_utf8(command.program)
                                 + ": " + std::strerror(start_error));
    }

    int status = 0;
    const std::string bytes = read_output(out_read.get(), pid, status);
    child_registry::remove(id, stop);

    ChildResult result;
    result.exited_normally = WIFEXITED(status);
    // A child that calls exit(3) gives 3; one ended by SIGKILL has no exit status and gives -1.
    result.exit_code = result.exited_normally ? WEXITSTATUS(status) : -1;
    result.output = repaired_utf8(bytes);
    return result;
}

namespace {

std::function<void(int)> &termination_handler()
{
    static std::function<void(int)> handler;
    return handler;
}
std::mutex termination_mutex;
int termination_pipe[2] = {-1, -1};

extern "C" void on_termination_signal(int sig)
{
    // The handler can interrupt code that is about to look at errno, so the value that write may
    // change is put back.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(sig); // every signal number fits
    (void)!::write(termination_pipe[1], &byte, 1);
    errno = saved;
}

void watch_termination()
{
    unsigned char byte = 0;
    while (true) {
        const ssize_t n = ::read(termination_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // The handler is copied under the lock and called without it, so it may itself call
        // on_termination_request without deadlocking.
        std::function<void(int)> handler;
        {
            std::lock_guard lock(termination_mutex);
            handler = termination_handler();
        }
        if (handler)
            handler(byte);
    }
}

} // namespace

void on_termination_request(std::function<void(int signal)> handler)
{
    std::lock_guard lock(termination_mutex);
    termination_handler() = std::move(handler);
    // The pipe, the thread and the signal actions are set up once; a later call only swaps the
    // handler.
    if (termination_pipe[0] >= 0)
        return;
    Fd read_end, write_end;
    make_pipe(read_end, write_end);
    termination_pipe[0] = read_end.release();
    termination_pipe[1] = write_end.release();
    std::thread(watch_termination).detach();
    struct sigaction action
    {
    };
    // Installed last, when the pipe exists and its reader has been started, so that
    // on_termination_signal never writes to descriptor -1.
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace vellaro
