// The freedesktop trash of the user's data folder, created when missing.

#include "Trash.h"

#include "Environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace vellaro {

namespace {

namespace fs = std::filesystem;

// Where file managers (and Qt) look for the home trash.
std::optional<fs::path> data_home()
{
    if (const auto xdg = environment_value("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute())
        return fs::path(*xdg);
    if (const auto home = environment_value("HOME"); home && !home->empty())
        return fs::path(*home) / ".local" / "share";
    return std::nullopt;
}

// One owner-only folder, made when missing; empty when it exists afterwards
// as a folder this program may write in, otherwise why not. (Qt's move tries
// a new name for as long as it cannot write the trash's note of a file: a
// trash left unwritable, by a run as another user, would hold the run there
// for ever.)
std::string owner_only_folder(const fs::path &dir)
{
    const auto failed = [&dir](const std::string &what, const std::string &error) {
        return "휴지통 폴더를 " + what + " 수 없습니다: " + dir.string() + " (" + error + ")";
    };
    if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return failed("만들", std::strerror(errno));
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return failed("만들", ec ? ec.message() : "폴더가 아닙니다");
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return failed("쓸", std::strerror(errno));
    return {};
}

} // namespace

bool prepare_trash(std::string &why)
{
    const std::optional<fs::path> home = data_home();
    if (!home) {
        why = "사용자 데이터 폴더를 알 수 없습니다 (HOME이 없습니다)";
        return false;
    }
    std::error_code ec;
    fs::create_directories(*home, ec);
    const fs::path trash = *home / "Trash";
    for (const fs::path &dir : {trash, trash / "files", trash / "info"}) {
        why = owner_only_folder(dir);
        if (!why.empty())
            return false;
    }
    return true;
}

} // namespace vellaro
