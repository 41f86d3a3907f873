// Small disks for tests: tmpfs mounts that fill up or turn read-only.
#include "SmallDisk.h"

#include "TestSupport.h"

#include <sys/statvfs.h>

#include <fstream>
#include <vector>

namespace vellaro::test {

// Gives a test its own tmpfs by running mount, remount and umount through the shell. The
// constructor records whether the mount succeeded, and the destructor unmounts only in that case.
SmallDisk::SmallDisk(fs::path dir, std::size_t kib)
    : dir_(std::move(dir))
{
    fs::create_directories(dir_);
    mounted_ = run_command("mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs "
                           + sh_quote(path_to_utf8(dir_)) + " 2>/dev/null")
                   .first
        == 0;
}

SmallDisk::~SmallDisk()
{
    if (mounted_)
        run_command("umount -l " + sh_quote(path_to_utf8(dir_)) + " 2>/dev/null");
}

// Reports success by the exit status of the remount, so a caller can tell a refused change.
bool SmallDisk::set_read_only(bool read_only)
{
    return run_command(std::string("mount -o remount,") + (read_only ? "ro " : "rw ")
                       + sh_quote(path_to_utf8(dir_)) + " 2>/dev/null")
               .first
        == 0;
}

void SmallDisk::fill(std::size_t spare_kib)
{
    struct statvfs st
    {
    };
    if (statvfs(path_to_utf8(dir_).c_str(), &st) != 0)
        return;
    const std::size_t free = static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
    const std::size_t spare = spare_kib * 1024;
    // Both sizes are unsigned, so without this check the subtraction below would wrap to a huge
    // count.
    if (free <= spare)
        return;
    std::ofstream out(dir_ / ".filler", std::ios::binary);
    const std::vector<char> block(4096, '\0');
    // Writes whole blocks and then the remainder, 10000 bytes going as 4096, 4096 and 1808, and
    // stops early once a write fails.
    for (std::size_t left = free - spare; left > 0 && out;) {
        const std::size_t n = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

} // namespace vellaro::test
