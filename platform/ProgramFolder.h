#pragma once
// Where the program lives, and how executables are named here.

#include <filesystem>
#include <string>
#include <string_view>

namespace vellaro {

// The folder that holds the running executable (symbolic links resolved);
// the current folder when the system cannot tell.
std::filesystem::path program_folder();

// `stem` as the file name of an executable: "java.exe" on Windows, "java" elsewhere.
std::string executable_file_name(std::string_view stem);

} // namespace vellaro
