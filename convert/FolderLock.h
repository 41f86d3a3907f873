#pragma once
// A folder that one run writes into, held by that run for its whole length,
// so that a second run (in this program or another) does not write there too.

#include "Paths.h"

#include <memory>

namespace vellaro {

// The lock is a file (QLockFile); one left by a run that crashed is taken
// over, however long ago it was made. Released when the object goes.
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

} // namespace vellaro
