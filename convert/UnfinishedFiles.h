#pragma once
// Files a step of a run is writing and has not finished: a failure or a stop
// removes them (the run names them in the log), and so does the end of the
// program while the step is still going on.

#include "Paths.h"

#include <functional>
#include <vector>

namespace vellaro {

// Holds `paths` as unfinished from its construction until finished().
// Destroyed before that (the step failed or was stopped), it removes each of
// them that exists and adds the removed ones to `removed` (when given).
class UnfinishedFiles
{
public:
    UnfinishedFiles(std::vector<fs::path> paths, std::vector<fs::path> *removed);
    ~UnfinishedFiles();
    UnfinishedFiles(const UnfinishedFiles &) = delete;
    UnfinishedFiles &operator=(const UnfinishedFiles &) = delete;

    // The files are whole: they stay.
    void finished();

private:
    friend void remove_unfinished_files(const std::function<void()> &);
    // Removes what exists of `paths_`; gives the removed ones.
    std::vector<fs::path> remove_now();

    std::vector<fs::path> paths_;
    std::vector<fs::path> *removed_;
    bool done_ = false;
};

// For the end of the program: calls `end_steps` (which ends what is still
// writing, e.g. the build's child processes), then removes the unfinished
// files of every step; no step can declare its files finished in between.
// Safe from any thread.
void remove_unfinished_files(const std::function<void()> &end_steps = {});

} // namespace vellaro
