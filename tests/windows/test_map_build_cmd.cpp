// The map-build script on Windows: written for cmd.exe and run by the command
// interpreter as the map build runs it, it hands Osmosis's launcher the
// environment and arguments unchanged for folder and file names full of what
// the interpreter would otherwise take for its own syntax. The launcher is a
// stand-in osmosis.bat that records what it got (through args_probe) and
// leaves a small map file, as Osmosis would.
//
// Not covered here, because Wine's cmd differs from Windows's: Windows's
// doubles carets on a `call` line and Wine's does not, and Wine's expands the
// value of a variable again (so a name holding the reference of a variable
// that is set, such as "%PATH%", changes under Wine, not under Windows). Both
// are checked on the script text (MapBuildScript.WindowsScriptLineByLine).

#include "MapScript.h"
#include "ProgramFolder.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vellaro {
namespace {

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> lines_in(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return lines_of(bytes.str());
}

// A program folder with the stand-in launcher; the Java path is only handed on.
struct StandInProgram
{
    fs::path base;
    AppPaths paths;

    StandInProgram()
        : base(fs::temp_directory_path() / path_from_utf8("vellaro_프로그램"))
    {
        fs::remove_all(base);
        paths = AppPaths::under(base);
        const fs::path bin = paths.osmosis_dir / "bin";
        fs::create_directories(bin);
        fs::copy_file(program_folder() / executable_file_name("args_probe"),
                      bin / executable_file_name("args_probe"));
        write_text_file(bin / "osmosis.bat",
                        "@echo off\n"
                        "set \"PROBE_ENV=JAVACMD,JAVACMD_OPTIONS\"\n"
                        "set \"PROBE_MAP=1\"\n"
                        "\"%~dp0args_probe.exe\" %* > \"%~dp0record.txt\"\n");
    }
    ~StandInProgram()
    {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    fs::path record() const { return paths.osmosis_dir / "bin" / "record.txt"; }
};

struct NameCase
{
    std::string folder;
    std::string base_name;
};

TEST(MapBuildCmd, OddFolderAndFileNamesReachTheLauncherUnchanged)
{
    const std::vector<NameCase> cases = {
        {"지적도 자료", "서울특별시_11000"}, {"a&b (1)", "지번 & 건물 (2)"},
        {"50% 할인", "100%x% 50%"},          {"it's mine", "O'Neil's (x86)"},
        {"괄호)와 (괄호", "&&& %% ''"},
    };
    const StandInProgram program;
    const fs::path data = fs::temp_directory_path() / path_from_utf8("vellaro_자료");
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.folder + " / " + c.base_name);
        fs::remove_all(data);
        const fs::path out = data / path_from_utf8(c.folder);
        fs::create_directories(out);
        const fs::path mapping = out / path_from_utf8(c.base_name + " mapping.xml");
        MapBuildInputs in = MapBuildInputs::in_folder(out, c.base_name, mapping);
        // The header's words, the comment naming the file as the run's do.
        in.description.box = mapwriter::MicroBox {37499500, 126999500, 37501400, 127003400};
        in.description.centre = {37500450, 127001450};
        in.description.start_zoom = 15;
        in.description.comment = "원본 " + c.base_name + ".shp · 필지 3개";
        write_text_file(in.merged_osm_path, "<osm/>\n");
        fs::remove(program.record());

        const fs::path script = script_path(in);
        write_text_file(script, script_text(in, program.paths, script_flavour()));
        const ChildResult run = run_child(script_command(script, in.output_dir));

        const std::vector<std::string> expected = {
            "env JAVACMD=" + path_to_utf8(program.paths.local_java_path),
            "env JAVACMD_OPTIONS=-Xmx8G -Xss512m",
            "arg=--read-xml",
            "arg=file=" + path_to_utf8(in.merged_osm_path),
            "arg=compressionMethod=none",
            "arg=--sort",
            "arg=--mapfile-writer",
            "arg=file=" + path_to_utf8(in.final_map_path),
            "arg=type=hd",
            "arg=bbox=37.4995,126.9995,37.5014,127.0034",
            "arg=map-start-position=37.50045,127.00145",
            "arg=map-start-zoom=15",
            "arg=comment=" + in.description.comment,
            "arg=tag-conf-file=" + path_to_utf8(mapping),
        };
        std::vector<std::string> recorded = lines_in(program.record());
        ASSERT_FALSE(recorded.empty());
        std::error_code ec;
        EXPECT_TRUE(fs::equivalent(path_from_utf8(recorded.front().substr(4)), out, ec))
            << recorded.front(); // the script runs in the output folder
        recorded.erase(recorded.begin());
        EXPECT_EQ(recorded, expected);
        EXPECT_EQ(lines_of(run.output),
                  (std::vector<std::string> {"[Start Osmosis]", "[Success]"}));
        EXPECT_TRUE(run.exited_normally);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(fs::file_size(in.final_map_path), 2048u); // the stand-in's map
        EXPECT_EQ(script.extension(), ".bat");
    }
    fs::remove_all(data);
}

TEST(MapBuildCmd, ScriptIsWrittenWithCrLfLineEnds)
{
    MapBuildInputs in = MapBuildInputs::in_folder("C:\\data", "x", "C:\\m.xml");
    const std::string text = windows_script(in, AppPaths::under("C:\\prog"));
    const fs::path file = fs::temp_directory_path() / "vellaro_crlf.bat";
    write_text_file(file, text);
    std::ifstream f(file, std::ios::binary);
    std::stringstream bytes;
    bytes << f.rdbuf();
    f.close();
    fs::remove(file);
    const std::string raw = bytes.str();
    EXPECT_TRUE(raw.starts_with("@echo off\r\nchcp 65001 > nul\r\n"));
    EXPECT_TRUE(raw.ends_with(")\r\necho [Success]\r\n"));
    EXPECT_EQ(script_path(in).extension(), ".bat");
}

} // namespace
} // namespace vellaro
