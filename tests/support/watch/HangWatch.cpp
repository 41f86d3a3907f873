// A test that runs far too long tells where it stands: every thread of the test program, what it
// started, and the threads of the Java programs among those.
//
// Linked into every test program on Linux (it reads /proc). Once one test has
// run for VELLARO_TEST_HANG_SECONDS (two thirds of the tests' timeout unless
// set in the environment; 0 turns it off), it writes that to standard error
// and to hang-reports/<test>.txt in the build folder, once, and lets the test
// go on to its end or its timeout (a test that timed out and passed when run
// again keeps its report in that folder).

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_small(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    for (char &c : s)
        if (c == '\0')
            c = ' ';
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Fields of /proc/<pid>/stat after the command's closing parenthesis: state is [0], ppid [1].
std::vector<std::string> stat_fields(const fs::path &proc)
{
    const std::string stat = read_small(proc / "stat");
    const std::size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(stat.substr(close + 1));
    for (std::string f; rest >> f;)
        fields.push_back(f);
    return fields;
}

std::string describe(const fs::path &proc)
{
    const std::vector<std::string> f = stat_fields(proc);
    std::string line = (f.empty() ? "?" : f[0]) + " " + read_small(proc / "comm");
    line += " wchan=" + read_small(proc / "wchan");
    line += " syscall=" + read_small(proc / "syscall");
    return line;
}

std::vector<pid_t> descendants(pid_t root)
{
    std::vector<pid_t> found {root};
    bool grew = true;
    while (grew) {
        grew = false;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator("/proc", ec)) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t pid = std::stoi(name);
            const std::vector<std::string> f = stat_fields(e.path());
            if (f.size() < 2 || std::find(found.begin(), found.end(), pid) != found.end())
                continue;
            if (std::find(found.begin(), found.end(), std::stoi(f[1])) != found.end()) {
                found.push_back(pid);
                grew = true;
            }
        }
    }
    found.erase(found.begin());
    return found;
}

void run_and_show(std::ostream &out, const std::string &command)
{
    out << "---- " << command << '\n' << vellaro::test::run_command(command + " 2>&1").second;
}

void write_report(std::ostream &out, const std::string &test, long seconds)
{
    out << "\n==== hang watch: " << test << " has run for " << seconds << " s. Its threads:\n";
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const auto &t : fs::directory_iterator("/proc/self/task", ec))
        out << "  thread " << t.path().filename().string() << ": " << describe(t.path()) << '\n';
    out << "What it started:\n";
    const std::vector<pid_t> children = descendants(self);
    for (const pid_t pid : children) {
        const fs::path proc = fs::path("/proc") / std::to_string(pid);
        out << "  " << pid << ": " << describe(proc) << "\n    " << read_small(proc / "cmdline")
            << '\n';
    }
    for (const pid_t pid : children) {
        const fs::path proc = fs::path("/proc") / std::to_string(pid);
        if (read_small(proc / "comm") == "java")
            run_and_show(out, "jcmd " + std::to_string(pid) + " Thread.print");
    }
    // gdb attaches as a child of this program: allow it to.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    run_and_show(out, "gdb -q -batch -p " + std::to_string(self) + " -ex 'thread apply all bt'");
    out << "==== hang watch: end" << std::endl;
}

void report(const std::string &test, long seconds)
{
    std::ostringstream text;
    write_report(text, test, seconds);
    std::cerr << text.str() << std::flush;
    const fs::path dir = fs::path(VELLARO_BINARY_DIR) / "hang-reports";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string file = test;
    std::replace(file.begin(), file.end(), '/', '_'); // a parameterised test's name
    std::ofstream(dir / (file + ".txt"), std::ios::binary) << text.str();
}

// What the listener tells the watching thread. Never freed: the thread
// outlives the listener, which GoogleTest deletes at exit.
struct Watched
{
    std::mutex mutex;
    std::string name;
    std::chrono::steady_clock::time_point started;
    bool running = false;
};

void watch(Watched &w, long limit)
{
    while (true) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string name;
        long seconds = 0;
        {
            const std::lock_guard lock(w.mutex);
            if (!w.running)
                continue;
            seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::steady_clock::now() - w.started)
                                            .count());
            name = w.name;
        }
        if (seconds >= limit) {
            report(name, seconds);
            return;
        }
    }
}

class HangWatch final : public ::testing::EmptyTestEventListener
{
public:
    explicit HangWatch(long limit)
        : watched_(new Watched)
    {
        std::thread([w = watched_, limit] { watch(*w, limit); }).detach();
    }

private:
    void OnTestStart(const ::testing::TestInfo &info) override
    {
        const std::lock_guard lock(watched_->mutex);
        watched_->name = std::string(info.test_suite_name()) + "." + info.name();
        watched_->started = std::chrono::steady_clock::now();
        watched_->running = true;
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        const std::lock_guard lock(watched_->mutex);
        watched_->running = false;
    }

    Watched *watched_;
};

long hang_limit()
{
    const char *set = std::getenv("VELLARO_TEST_HANG_SECONDS");
    return set && *set ? std::strtol(set, nullptr, 10) : VELLARO_TEST_HANG_SECONDS;
}

const bool installed = [] {
    if (const long limit = hang_limit(); limit > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new HangWatch(limit));
    return true;
}();

} // namespace
