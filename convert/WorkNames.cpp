// The work names under which maps and OSM files are written until they are whole.
#include "OutputNames.h"

#include "Paths.h"

namespace vellaro {

namespace {
const char *const kWorkSuffix = ".임시";
} // namespace

fs::path work_name(const fs::path &file)
{
    return path_from_utf8(path_to_utf8(file) + kWorkSuffix);
}

bool is_work_name(const fs::path &file)
{
    const std::string name = path_to_utf8(file.filename());
    for (const char *kind : {".map", ".osm"}) {
        const std::string end = std::string(kind) + kWorkSuffix;
        if (name.size() > end.size()
            && name.compare(name.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
}

} // namespace vellaro
