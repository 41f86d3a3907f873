#pragma once
// Files and folders the program could not write, said in the user's words:
// which file, why (a full disk, a read-only place, no permission) and what to do.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vellaro {

// Why a file operation failed and what to do, in Korean, for the system's
// error `ec` ("디스크에 빈 공간이 없습니다. 공간을 비운 뒤 다시 실행하세요");
// an error the user cannot act on gives the system's own text after a
// Korean lead.
std::string io_reason(const std::error_code &ec);
// The first half of io_reason alone: why, without what to do.
std::string io_cause(const std::error_code &ec);

// A file that could not be written; what() is "'{file}'을(를) 쓸 수
// 없습니다: {io_reason}." with the file's path.
struct FileWriteError : std::system_error
{
    FileWriteError(const std::filesystem::path &file, std::error_code ec);
    const char *what() const noexcept override { return message_.c_str(); }

    std::filesystem::path file;

private:
    std::string message_;
};

// Whether files can be made in `dir`: none when they can, else the system's
// reason (a read-only folder or disk, no permission, a full disk). Leaves
// nothing behind.
std::optional<std::error_code> write_fault_in(const std::filesystem::path &dir);

} // namespace vellaro
