#pragma once
// vellaro-convert --sample: a small folder of shapefiles to try the program on.

#include <string>

namespace vellaro {

// Writes the sample shapefiles into `folder` (made when missing) and, once
// each file is there, says so with the command that converts them. The exit
// status: 0 when written, 1 (with the reason on standard error) otherwise.
int write_sample_command(const std::string &folder);

} // namespace vellaro
