#pragma once
// Program start and end.

#include "Paths.h"

namespace vellaro {

// True when the geometry engine (GEOS) can be started and answers its version.
bool geometry_engine_available();

// Loads Qt's own Korean texts (qtbase_ko: the buttons of message boxes, the
// folder chooser), from a "translations" folder beside the program or from
// Qt's installed translations. Call once the application object exists.
// False when no Korean translation was found (Qt's texts stay English).
bool install_qt_korean_translation(const fs::path &program_dir);

// Font substitutes so that the window's named fonts ("Arial", "맑은 고딕",
// "Consolas") fall back to fonts that hold Korean letters where they are missing.
void install_font_fallbacks();

// Gives the program's windows its icon, in every size, and tells the desktop
// which entry (vellaro.desktop) they belong to.
void install_program_icon();

// Ends the program at once with `exit_code` once the window has been closed:
// stops running map builds, flushes standard output and leaves without
// running any destructor, so that a worker blocked on the user-interface
// thread (or the request it posted) cannot run into the teardown.
[[noreturn]] void end_program(int exit_code);

} // namespace vellaro
