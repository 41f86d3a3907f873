// The freedesktop trash of the user's data folder, created when missing.

#include "Trash.h"

#include "Environment.h"

#include <sys/stat.h>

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

// One owner-only folder; true when it exists as a folder afterwards.
bool owner_only_folder(const fs::path &dir, std::string &error)
{
    if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = ec ? ec.message() : "폴더가 아닙니다";
        return false;
    }
    return true;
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
    std::string error = ec ? ec.message() : std::string();
    for (const fs::path &dir : {trash, trash / "files", trash / "info"}) {
        if (!owner_only_folder(dir, error)) {
            why = "휴지통 폴더를 만들 수 없습니다: " + dir.string() + " (" + error + ")";
            return false;
        }
    }
    return true;
}

} // namespace vellaro
