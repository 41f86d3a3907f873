#pragma once
// The data files of PROJ and GDAL that a self-contained program folder (the
// Windows one) carries in share/proj and share/gdal beside the executable.

#include "Paths.h"

namespace vellaro {

// Points PROJ (every context made afterwards, and GDAL's) and GDAL at
// share/proj and share/gdal under `program_dir` when those folders exist;
// otherwise leaves the installed libraries to find their own data. Call once
// at start-up, before the first PROJ context is made.
void use_bundled_data(const fs::path &program_dir);

} // namespace vellaro
