// Folder locks held by a run, as lock files.

#include "FolderLock.h"

#include <QLockFile>
#include <QString>

#include <system_error>

namespace vellaro {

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
    state_->lock.tryLock(0);
}

FolderLock::~FolderLock() = default;

bool FolderLock::held() const
{
    return state_->lock.isLocked();
}

bool FolderLock::held_elsewhere() const
{
    return !held() && state_->lock.error() == QLockFile::LockFailedError;
}

} // namespace vellaro
