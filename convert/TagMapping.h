#pragma once
// The Mapsforge map writer's tag-mapping file for one run.

#include "Log.h"
#include "Paths.h"

#include <optional>
#include <string>

namespace vellaro {

// The 13 lines of the file ('\n'-separated, last line ended).
std::string tag_mapping_content(const std::string &line_k, const std::string &line_v,
                                const std::string &point_k, const std::string &point_v);

// Writes `mapping_file`, logs the success or failure line; the path or none.
std::optional<fs::path> generate_mapping(const fs::path &mapping_file, const std::string &line_k,
                                         const std::string &line_v, const std::string &point_k,
                                         const std::string &point_v, const LogFn &log);

} // namespace vellaro
