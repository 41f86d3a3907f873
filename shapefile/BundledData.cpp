// Finding the PROJ and GDAL data a self-contained program folder carries.

#include "BundledData.h"

#include <cpl_conv.h>
#include <ogr_srs_api.h>
#include <proj.h>

#include <system_error>

namespace vellaro {

void use_bundled_data(const fs::path &program_dir)
{
    std::error_code ec;
    const fs::path proj = program_dir / "share" / "proj";
    if (fs::exists(proj / "proj.db", ec)) {
        const std::string dir = path_to_utf8(proj);
        const char *paths[] = {dir.c_str(), nullptr};
        // New contexts start as copies of the default one.
        proj_context_set_search_paths(nullptr, 1, paths);
        OSRSetPROJSearchPaths(paths);
    }
    const fs::path gdal = program_dir / "share" / "gdal";
    if (fs::is_directory(gdal, ec))
        CPLSetConfigOption("GDAL_DATA", path_to_utf8(gdal).c_str());
}

} // namespace vellaro
