// The POSIX side of the map-build script: /bin/sh.

#include "ScriptFlavour.h"

namespace vellaro {

ScriptFlavour script_flavour()
{
    return ScriptFlavour::PosixShell;
}

std::filesystem::path script_interpreter()
{
    return "/bin/sh";
}

} // namespace vellaro
