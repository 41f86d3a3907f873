#pragma once
// How the shapefile reader and writer name a file in their messages and fail.

#include "FeatureTable.h"

#include <string>

namespace vellaro::shapefile_messages {

// "'name.shp'": the file's name without its folder, quoted.
inline std::string named(const fs::path &file)
{
    return "'" + path_to_utf8(file.filename()) + "'";
}

// Throws ShapefileError for `file` (and `row`, from 1, where there is one).
[[noreturn]] inline void fail(const fs::path &file, const std::string &message, std::size_t row = 0)
{
    throw ShapefileError(file, row, message);
}

} // namespace vellaro::shapefile_messages
