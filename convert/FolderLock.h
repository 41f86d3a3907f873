#pragma once
// A folder that one run writes into, held by that run for its whole length,
// so that a second run (in this program or another) does not write there too.

#include "Paths.h"

#include <memory>

namespace vellaro {

// The lock is a file (QLockFile); one left by a run that crashed is taken
// over, however long ago it was made. Released when the object goes, or by
// release_folder_locks when the program ends first.
class FolderLock
{
public:
    explicit FolderLock(const fs::path &lock_file);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // This object holds the lock.
    bool held() const;
    // Not held because a running program holds it (rather than because the
    // lock file could not be made).
    bool held_elsewhere() const;
    const fs::path &file() const { return file_; }

private:
    struct State;
    fs::path file_;
    std::unique_ptr<State> state_;
};

// For the end of the program while runs still hold their folders: every
// lock held is released and its file removed, so that the next start finds
// none. Safe from any thread.
void release_folder_locks();

} // namespace vellaro
