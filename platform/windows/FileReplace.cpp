// The Windows side of putting a finished file in place: MoveFileExW replacing the target.
#include "FileReplace.h"

#include <windows.h>

namespace vellaro {

std::error_code replace_file(const std::filesystem::path &from, const std::filesystem::path &to)
{
    // Within one folder this is a rename of the directory entry; written
    // through, so that the new name stands once it returns.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        == 0)
        return {static_cast<int>(GetLastError()), std::system_category()};
    return {};
}

} // namespace vellaro
