// Unfinished output files, and their removal after a failure, a stop or the
// end of the program.

#include "UnfinishedFiles.h"

#include <algorithm>
#include <mutex>
#include <system_error>

namespace vellaro {

namespace {

std::mutex &registry_mutex()
{
    static std::mutex m;
    return m;
}

std::vector<UnfinishedFiles *> &registry()
{
    static std::vector<UnfinishedFiles *> r;
    return r;
}

} // namespace

UnfinishedFiles::UnfinishedFiles(std::vector<fs::path> paths, std::vector<fs::path> *removed)
    : paths_(std::move(paths))
    , removed_(removed)
{
    const std::lock_guard lock(registry_mutex());
    registry().push_back(this);
}

UnfinishedFiles::~UnfinishedFiles()
{
    const std::lock_guard lock(registry_mutex());
    auto &r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    if (done_)
        return;
    std::vector<fs::path> gone = remove_now();
    if (removed_)
        removed_->insert(removed_->end(), gone.begin(), gone.end());
}

void UnfinishedFiles::finished()
{
    const std::lock_guard lock(registry_mutex());
    done_ = true;
}

std::vector<fs::path> UnfinishedFiles::remove_now()
{
    std::vector<fs::path> gone;
    for (const fs::path &p : paths_) {
        std::error_code ec;
        if (fs::remove(p, ec))
            gone.push_back(p);
    }
    return gone;
}

void remove_unfinished_files(const std::function<void()> &end_steps)
{
    const std::lock_guard lock(registry_mutex());
    if (end_steps)
        end_steps();
    for (UnfinishedFiles *files : registry())
        if (!files->done_)
            files->remove_now();
}

} // namespace vellaro
