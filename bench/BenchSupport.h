#pragma once
// Small helpers shared by the benchmark programs.

#include "Fixtures.h"

#include <sys/resource.h>

#include <memory>

namespace vellaro::bench {

// Peak resident memory in KB (RUSAGE_SELF, or RUSAGE_CHILDREN for the
// largest waited-for child).
inline long peak_rss_kb(int who = RUSAGE_SELF)
{
    rusage u {};
    getrusage(who, &u);
    return u.ru_maxrss; // KB on Linux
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
