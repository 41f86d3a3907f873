// Folder locks held by a run, as lock files.

#include "FolderLock.h"

#include <QLockFile>
#include <QString>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

namespace vellaro {

namespace {

// The locks of this program that exist, for its end.
std::mutex &registry_mutex()
{
    static std::mutex m;
    return m;
}

std::vector<QLockFile *> &registry()
{
    static std::vector<QLockFile *> r;
    return r;
}

} // namespace

struct FolderLock::State
{
    explicit State(const fs::path &file)
        : lock(QString::fromStdString(path_to_utf8(file)))
    {
    }
    QLockFile lock;
};

FolderLock::FolderLock(const fs::path &lock_file)
    : file_(lock_file)
    , state_(std::make_unique<State>(lock_file))
{
    // Stale only when the process that made it is gone: a run may take hours.
    state_->lock.setStaleLockTime(0);
    std::error_code ec;
    fs::create_directories(fs::absolute(lock_file, ec).parent_path(), ec);
    const std::lock_guard lock(registry_mutex());
    state_->lock.tryLock(0);
    registry().push_back(&state_->lock);
}

FolderLock::~FolderLock()
{
    const std::lock_guard lock(registry_mutex());
    auto &r = registry();
    r.erase(std::remove(r.begin(), r.end(), &state_->lock), r.end());
    state_.reset(); // unlocks
}

bool FolderLock::held() const
{
    const std::lock_guard lock(registry_mutex());
    return state_->lock.isLocked();
}

void release_folder_locks()
{
    const std::lock_guard lock(registry_mutex());
    for (QLockFile *file : registry())
        file->unlock();
}

bool FolderLock::held_elsewhere() const
{
    const std::lock_guard lock(registry_mutex());
    return !state_->lock.isLocked() && state_->lock.error() == QLockFile::LockFailedError;
}

} // namespace vellaro
