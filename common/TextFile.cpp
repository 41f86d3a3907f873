// Writing text files: UTF-8 without a byte-order mark, the platform's line endings.

#include "TextFile.h"

#include "IoFailure.h"
#include "Paths.h"

#include <cerrno>
#include <system_error>

namespace vellaro {

namespace {

constexpr std::size_t kFlushAt = 1 << 16;

[[noreturn]] void throw_io(int err, const std::filesystem::path &file)
{
    throw FileWriteError(file, std::error_code(err ? err : EIO, std::generic_category()));
}

} // namespace

void write_text_file(const std::filesystem::path &path, std::string_view content)
{
    TextFileWriter w(path);
    w.write(content);
    w.close();
}

TextFileWriter::TextFileWriter(const std::filesystem::path &path)
    : path_(path)
{
    file_ = open_file(path, "wb");
    if (!file_)
        throw_io(errno, path_);
    buffer_.reserve(kFlushAt + 4096);
}

TextFileWriter::~TextFileWriter()
{
    if (file_)
        std::fclose(file_);
}

void TextFileWriter::write(std::string_view text)
{
    if constexpr (kLineEnd == "\n") {
        buffer_.append(text);
    } else {
        std::size_t start = 0;
        for (std::size_t i = text.find('\n'); i != std::string_view::npos;
             i = text.find('\n', start)) {
            buffer_.append(text.substr(start, i - start));
            buffer_.append(kLineEnd);
            start = i + 1;
        }
        buffer_.append(text.substr(start));
    }
    if (buffer_.size() >= kFlushAt)
        flush_buffer();
}

void TextFileWriter::flush_buffer()
{
    if (buffer_.empty())
        return;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        throw_io(errno, path_);
    buffer_.clear();
}

void TextFileWriter::close()
{
    if (!file_)
        return;
    flush_buffer();
    std::FILE *f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0)
        throw_io(errno, path_);
}

} // namespace vellaro
