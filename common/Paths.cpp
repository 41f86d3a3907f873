#include "Paths.h"

namespace vellaro {

AppPaths AppPaths::under(const fs::path &base_dir)
{
    AppPaths p;
    p.base_dir = base_dir;
    p.osmosis_dir = base_dir / "osmosis-0.48.3";
    p.local_java_path = base_dir / "java8" / "bin" / executable_file_name("java");
    p.temp_mapping_file = base_dir / "tag-mapping-run.xml";
    p.split_dir = base_dir / "split_result";
    p.sigungu_file = base_dir / "sigungu_code.txt";
    p.help_file = base_dir / "help.txt";
    return p;
}

} // namespace vellaro
