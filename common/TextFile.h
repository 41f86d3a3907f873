#pragma once
// The one way this program writes text files: UTF-8 without a byte-order
// mark, every "\n" of the content written as the platform's line ending.

#include "TextLines.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellaro {

inline constexpr std::string_view kLineEnd = line_end();

// Creates or replaces `path` with `content`. Throws FileWriteError (a
// std::system_error) on failure.
void write_text_file(const std::filesystem::path &path, std::string_view content);

// Streaming form for large files: buffered, the same conventions.
// Every failure (open, write, close) throws FileWriteError.
class TextFileWriter
{
public:
    explicit TextFileWriter(const std::filesystem::path &path);
    ~TextFileWriter(); // closes quietly if close() was not called
    TextFileWriter(const TextFileWriter &) = delete;
    TextFileWriter &operator=(const TextFileWriter &) = delete;

    // Appends text; each '\n' becomes kLineEnd.
    void write(std::string_view text);
    // Appends text and one line ending.
    void line(std::string_view text)
    {
        write(text);
        write("\n");
    }
    void close();

private:
    void flush_buffer();

    std::FILE *file_ = nullptr;
    std::string buffer_;
    std::filesystem::path path_;
};

} // namespace vellaro
