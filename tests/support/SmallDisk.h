#pragma once
// A small disk of its own for one test (a tmpfs mounted on a scratch folder):
// one that fills, or one made read-only, as a user's USB stick or network
// share can be. Mounting needs the rights to; a test without them skips.

#include "Paths.h"

#include <cstddef>
#include <string>

namespace vellaro::test {

class SmallDisk
{
public:
    // Mounts a tmpfs of `kib` KiB on `dir` (made when missing).
    SmallDisk(fs::path dir, std::size_t kib);
    ~SmallDisk(); // unmounts
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // False when the system refused the mount (the test should skip).
    bool mounted() const { return mounted_; }
    const fs::path &dir() const { return dir_; }
    // The disk read-only (or writable again), keeping what it holds.
    bool set_read_only(bool read_only);
    // Fills the disk with one file until no block is left but `spare_kib`.
    void fill(std::size_t spare_kib = 0);

private:
    fs::path dir_;
    bool mounted_ = false;
};

} // namespace vellaro::test
