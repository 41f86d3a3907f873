// Files and folders that could not be written, in the user's words.
#include "IoFailure.h"

#include "Paths.h"

#include <atomic>
#include <chrono>

namespace vellaro {

namespace {

struct Reason
{
    std::errc condition;
    const char *cause;
    const char *advice;
};

const Reason kReasons[] = {
    {std::errc::no_space_on_device, "디스크에 빈 공간이 없습니다",
     "공간을 비운 뒤 다시 실행하세요"},
    {std::errc::read_only_file_system, "읽기 전용인 곳입니다", "쓸 수 있는 폴더로 옮겨 실행하세요"},
    {std::errc::permission_denied, "쓰기 권한이 없습니다",
     "폴더의 권한을 확인하거나 쓸 수 있는 폴더로 옮겨 실행하세요"},
    {std::errc::operation_not_permitted, "쓰기 권한이 없습니다",
     "폴더의 권한을 확인하거나 쓸 수 있는 폴더로 옮겨 실행하세요"},
    {std::errc::file_too_large, "파일이 이 디스크가 담을 수 있는 크기를 넘습니다",
     "다른 디스크(NTFS 등)에서 실행하세요"},
    {std::errc::no_such_file_or_directory, "파일이나 폴더가 없습니다",
     "작업 중에 폴더가 지워지거나 옮겨지지 않았는지 확인하세요"},
    {std::errc::io_error, "디스크를 읽고 쓰는 중에 오류가 났습니다", "디스크와 연결을 확인하세요"},
};

const Reason *reason_of(const std::error_code &ec)
{
    const std::error_condition c = ec.default_error_condition();
    for (const Reason &r : kReasons)
        if (c == r.condition)
            return &r;
    return nullptr;
}

} // namespace

std::string io_cause(const std::error_code &ec)
{
    const Reason *r = reason_of(ec);
    return r ? r->cause : "시스템 오류입니다 (" + ec.message() + ")";
}

std::string io_reason(const std::error_code &ec)
{
    const Reason *r = reason_of(ec);
    return r ? std::string(r->cause) + ". " + r->advice : io_cause(ec);
}

FileWriteError::FileWriteError(const std::filesystem::path &f, std::error_code ec)
    : std::system_error(ec)
    , file(f)
    , message_("'" + path_to_utf8(f) + "'을(를) 쓸 수 없습니다: " + io_reason(ec) + ".")
{
}

std::optional<std::error_code> write_fault_in(const std::filesystem::path &dir)
{
    // A folder of a name no one else uses, made and removed at once.
    static std::atomic<unsigned> serial {0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path probe
        = dir / (".vellaro-write-check-" + std::to_string(stamp) + "-" + std::to_string(serial++));
    std::error_code ec;
    if (!std::filesystem::create_directory(probe, ec) && ec)
        return ec;
    std::filesystem::remove(probe, ec);
    return std::nullopt;
}

} // namespace vellaro
