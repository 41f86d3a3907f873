// The fixed paths under the program folder, and UTF-8 <-> path conversion.

#include "Paths.h"

#include <system_error>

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

AppPaths AppPaths::of_program(const fs::path &program_dir)
{
    std::error_code ec;
    if (!fs::exists(program_dir / INSTALLED_MARKER, ec))
        return under(program_dir);
    const fs::path data = user_data_folder();
    fs::create_directories(data, ec); // a failure shows when the files are written
    AppPaths p = under(data);
    const AppPaths program = under(program_dir);
    p.osmosis_dir = program.osmosis_dir;
    p.local_java_path = program.local_java_path;
    return p;
}

} // namespace vellaro
