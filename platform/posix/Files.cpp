// The POSIX side of opening a file by its path: the bytes of the path as they are.

#include "PathText.h"

namespace vellaro {

std::FILE *open_file(const fs::path &p, const char *mode)
{
    return std::fopen(p.c_str(), mode);
}

} // namespace vellaro
