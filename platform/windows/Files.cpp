// The Windows side of opening a file by its path: the wide path, so that any name opens.

#include "PathText.h"

#include <string>

namespace vellaro {

std::FILE *open_file(const fs::path &p, const char *mode)
{
    const std::string m(mode);
    return _wfopen(p.c_str(), std::wstring(m.begin(), m.end()).c_str());
}

} // namespace vellaro
