// Where the program's files lie: beside the program, or, for an installed
// program, its writable files in the per-user data folder.

#include "Paths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vellaro {
namespace {

TEST(AppPathsOfProgram, WritableFilesMoveToTheUserFolderOnlyWhenInstalled)
{
    const fs::path program = test::scratch_dir("paths_program");

    const AppPaths beside = AppPaths::of_program(program);
    for (const fs::path &p : {beside.temp_mapping_file, beside.split_dir, beside.sigungu_file,
                              beside.help_file, beside.osmosis_dir})
        EXPECT_EQ(p.parent_path(), program) << path_to_utf8(p);
    EXPECT_EQ(beside.base_dir, program);

    std::ofstream(program / INSTALLED_MARKER) << "installed\n";
    const AppPaths installed = AppPaths::of_program(program);
    const fs::path data = user_data_folder();
    for (const fs::path &p : {installed.temp_mapping_file, installed.split_dir,
                              installed.sigungu_file, installed.help_file})
        EXPECT_EQ(p.parent_path(), data) << path_to_utf8(p);
    EXPECT_EQ(installed.base_dir, data);
    EXPECT_TRUE(fs::is_directory(data));
    // Osmosis and Java stay with the program.
    EXPECT_EQ(installed.osmosis_dir, beside.osmosis_dir);
    EXPECT_EQ(installed.local_java_path, beside.local_java_path);
    fs::remove_all(program);
}

} // namespace
} // namespace vellaro
