#pragma once
// Paths carry UTF-8 text through the whole program; these convert at the edges
// (wide paths on Windows, byte paths elsewhere).

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellaro {

namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const fs::path &p);

// std::fopen by path: wide on Windows, so that any character in it survives
// whatever the system's code page.
std::FILE *open_file(const fs::path &p, const char *mode);

// `bytes` as valid UTF-8: every ill-formed sequence (its longest valid-looking
// start) becomes U+FFFD. For text read from other programs.
std::string repaired_utf8(std::string_view bytes);

} // namespace vellaro
