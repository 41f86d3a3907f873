#pragma once
// Which kind of script the map build writes and runs here.

#include <filesystem>

namespace vellaro {

enum class ScriptFlavour {
    WindowsCmd, // a .bat file run by cmd.exe
    PosixShell, // a .sh file run by /bin/sh
};

ScriptFlavour script_flavour();

// The interpreter of this platform's scripts: cmd.exe from the system folder
// on Windows, /bin/sh elsewhere.
std::filesystem::path script_interpreter();

} // namespace vellaro
