#pragma once
// Small helpers shared by the benchmark programs.

#include "Fixtures.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace vellaro::bench {

// Peak resident memory in KB (RUSAGE_SELF, or RUSAGE_CHILDREN for the
// largest waited-for child).
inline long peak_rss_kb(int who = RUSAGE_SELF)
{
    rusage u {};
    getrusage(who, &u);
    return u.ru_maxrss; // KB on Linux
}

// Forgets this process's peak resident memory so far: the next
// self_peak_kb() gives the peak from now on (Linux).
inline void reset_self_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct ProcInfo
{
    int ppid = 0;
    std::string name;
};

inline std::map<int, ProcInfo> all_processes()
{
    std::map<int, ProcInfo> procs;
    for (const auto &e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        ProcInfo info;
        rest >> state >> info.ppid;
        info.name = line.substr(open + 1, close - open - 1);
        procs.emplace(std::stoi(name), info);
    }
    return procs;
}

// A "VmHWM:"/"VmRSS:" line of /proc/<pid>/status in KB, 0 when gone.
inline long status_kb(int pid, const std::string &key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

// Watches every process below this one until stopped.
class TreeWatcher
{
public:
    TreeWatcher()
        : thread_([this] { run(); })
    {
    }
    ~TreeWatcher() { stop(); }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    long java_peak_kb = 0; // VmHWM of the Java process
    long tree_peak_kb = 0; // largest sum of VmRSS over the tree at one reading
    std::set<std::string> seen;

private:
    void run()
    {
        const int self = ::getpid();
        while (!stop_) {
            const auto procs = all_processes();
            std::set<int> tree {self};
            for (bool grew = true; grew;) {
                grew = false;
                for (const auto &[pid, info] : procs)
                    if (tree.count(info.ppid) && tree.insert(pid).second)
                        grew = true;
            }
            long sum = 0;
            for (int pid : tree) {
                if (pid == self)
                    continue;
                const ProcInfo &info = procs.at(pid);
                seen.insert(info.name);
                sum += status_kb(pid, "VmRSS:");
                if (info.name == "java")
                    java_peak_kb = std::max(java_peak_kb, status_kb(pid, "VmHWM:"));
            }
            tree_peak_kb = std::max(tree_peak_kb, sum);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// Peak resident memory of this process in KB (VmHWM).
inline long self_peak_kb()
{
    return status_kb(::getpid(), "VmHWM:");
}

// The folder a benchmark works in: the one named on the command line (kept),
// or a scratch folder removed at the end.
class WorkDir
{
public:
    WorkDir(int argc, char **argv, int index, const std::string &label)
    {
        if (argc > index) {
            path_ = argv[index];
            fs::create_directories(path_);
        } else {
            scratch_ = std::make_unique<fixtures::ScratchDir>(label);
            path_ = scratch_->path();
        }
    }
    const fs::path &path() const { return path_; }

private:
    std::unique_ptr<fixtures::ScratchDir> scratch_;
    fs::path path_;
};

} // namespace vellaro::bench
