#pragma once
// Where the program lives, and how executables are named here.

#include <filesystem>
#include <string>
#include <string_view>

namespace vellaro {

// The folder that holds the running executable (symbolic links resolved);
// the current folder when the system cannot tell.
std::filesystem::path program_folder();

// The per-user folder for the writable files of an installed program (one
// whose own folder belongs to the system): "vellaro" in $XDG_DATA_HOME (else
// ~/.local/share) on Linux, ~/Library/Application Support/Vellaro on macOS,
// %LOCALAPPDATA%\Vellaro on Windows. Not created here.
std::filesystem::path user_data_folder();

// `stem` as the file name of an executable: "java.exe" on Windows, "java" elsewhere.
std::string executable_file_name(std::string_view stem);

} // namespace vellaro
