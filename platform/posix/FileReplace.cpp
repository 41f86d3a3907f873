// The POSIX side of putting a finished file in place: rename(2) replaces the target in one step.
#include "FileReplace.h"

#include <cerrno>
#include <cstdio>

namespace vellaro {

std::error_code replace_file(const std::filesystem::path &from, const std::filesystem::path &to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return {errno, std::generic_category()};
    return {};
}

} // namespace vellaro
