#include "MapBuild.h"

#include "ChildProcess.h"
#include "MapArea.h"
#include "NumberFormat.h"
#include "TextFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <system_error>
#include <variant>
#include <vector>

namespace vellaro {

namespace {

// Every build gets the same Java heap limit and the same map area (MapArea).
constexpr const char *SAFE_MEM = "8G";

constexpr const char *MAPSFORGE_MAGIC = "mapsforge binary OSM";
constexpr std::size_t MAPSFORGE_MAGIC_SIZE = 20;

// Set in the environment of the Windows command interpreter by build_map:
// the script to run, and a caret for the launcher line (see quote_for_call).
constexpr const char *SCRIPT_VARIABLE = "VELLARO_BUILD_SCRIPT";
constexpr const char *CARET_VARIABLE = "VELLARO_CARET";

// ---------------------------------------------------------------------------
// The script as a list of steps, rendered for cmd.exe or for /bin/sh.

// One word of a command: fixed text, optionally followed by a path. A path is
// always quoted for the interpreter; fixed text is ours and plain ASCII.
struct Word
{
    std::string text;
    std::optional<std::string> path;
};

struct SetVariable
{
    std::string name;
    Word value;
};
struct Echo
{
    std::string text;
};
struct Run
{
    std::string program; // a path
    std::vector<Word> arguments;
};
struct ExitOnFailure // of the step before: print `message`, end with `code`
{
    std::string message;
    int code;
};
using Step = std::variant<SetVariable, Echo, Run, ExitOnFailure>;

std::string utf8(const fs::path &p)
{
    return path_to_utf8(p);
}

// OSMOSIS_DIR made absolute and normalised, without a trailing separator.
std::string osmosis_folder(const AppPaths &paths)
{
    fs::path dir = fs::absolute(paths.osmosis_dir).lexically_normal();
    if (dir.filename().empty() && dir.has_relative_path())
        dir = dir.parent_path();
    return utf8(dir);
}

std::vector<Step> build_steps(const MapBuildInputs &in, const AppPaths &paths,
                              const std::string &launcher)
{
    return {
        SetVariable {"JAVACMD", {"", utf8(paths.local_java_path)}},
        SetVariable {"JAVACMD_OPTIONS", {std::string("-Xmx") + SAFE_MEM + " -Xss512m", {}}},
        Echo {"[Start Osmosis]"},
        Run {osmosis_folder(paths) + launcher,
             {{"--read-xml", {}},
              {"file=", utf8(in.merged_osm_path)},
              {"compressionMethod=none", {}},
              {"--sort", {}},
              {"--mapfile-writer", {}},
              {"file=", utf8(in.final_map_path)},
              {"type=hd", {}},
              {"bbox=" + MapArea::bbox_text(), {}},
              {"tag-conf-file=", utf8(in.run_mapping)}}},
        ExitOnFailure {"[ERROR] Osmosis Failed!", 1},
        Echo {"[Success]"},
    };
}

template<class... Fs> struct Overloaded : Fs...
{
    using Fs::operator()...;
};
template<class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>; // for compilers without aggregate CTAD

// --- cmd.exe ---------------------------------------------------------------
//
// Inside double quotes the interpreter still expands percent signs, so each
// becomes "%%". Windows paths cannot hold a double quote, so nothing else in a
// quoted path needs care, except on the `call` line: that line is expanded a
// second time after its carets have been doubled, quoted or not. There a
// percent sign becomes "%%%%" (one level per expansion), and a caret becomes
// a reference to a variable holding "^", which the second expansion puts in
// after the doubling. Osmosis's launcher passes quoted text on unchanged.

std::string double_percent(const std::string &s)
{
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

std::string quote_for_call(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '%')
            out += "%%%%";
        else if (c == '^')
            out += std::string("%%") + CARET_VARIABLE + "%%";
        else
            out += c;
    }
    return out + "\"";
}

std::string render_windows(const std::vector<Step> &steps)
{
    std::string s = "@echo off\nchcp 65001 > nul\n";
    for (const Step &step : steps) {
        std::visit(Overloaded {
                       [&](const SetVariable &v) {
                           const std::string value = v.value.text + v.value.path.value_or("");
                           s += "set \"" + v.name + "=" + double_percent(value) + "\"\n";
                       },
                       [&](const Echo &e) { s += "echo " + double_percent(e.text) + "\n"; },
                       [&](const Run &r) {
                           s += "call " + quote_for_call(r.program);
                           for (const Word &w : r.arguments) {
                               s += " " + double_percent(double_percent(w.text));
                               if (w.path)
                                   s += quote_for_call(*w.path);
                           }
                           s += "\n";
                       },
                       [&](const ExitOnFailure &f) {
                           s += "if errorlevel " + std::to_string(f.code) + " (\n";
                           s += "    echo " + double_percent(f.message) + "\n";
                           s += "    exit /b " + std::to_string(f.code) + "\n";
                           s += ")\n";
                       },
                   },
                   step);
    }
    return s;
}

// --- /bin/sh ---------------------------------------------------------------
//
// A word is written bare only when it holds nothing the shell interprets;
// otherwise it goes in single quotes, a quote inside as '\''. A word made of
// fixed text and a path ("file=" + path) stays one quoted word.

bool sh_plain(const std::string &s)
{
    if (s.empty())
        return false;
    for (unsigned char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '.' || c == ',' || c == '/' || c == '=' || c == ':'
            || c == '+' || c == '@';
        if (!ok)
            return false;
    }
    return true;
}

std::string sh_quote(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string sh_word(const Word &w)
{
    if (w.path)
        return sh_quote(w.text + *w.path);
    return sh_plain(w.text) ? w.text : sh_quote(w.text);
}

std::string render_posix(const std::vector<Step> &steps)
{
    std::string s = "#!/bin/sh\n";
    for (const Step &step : steps) {
        std::visit(Overloaded {
                       [&](const SetVariable &v) {
                           s += v.name + "=" + sh_quote(v.value.text + v.value.path.value_or(""))
                               + "\n";
                           s += "export " + v.name + "\n";
                       },
                       [&](const Echo &e) { s += "echo " + sh_quote(e.text) + "\n"; },
                       [&](const Run &r) {
                           s += sh_quote(r.program);
                           for (const Word &w : r.arguments)
                               s += " " + sh_word(w);
                           s += "\n";
                       },
                       [&](const ExitOnFailure &f) {
                           s += "if [ $? -ne 0 ]; then\n";
                           s += "    echo " + sh_quote(f.message) + "\n";
                           s += "    exit " + std::to_string(f.code) + "\n";
                           s += "fi\n";
                       },
                   },
                   step);
    }
    return s;
}

// ---------------------------------------------------------------------------

// Relative paths would be taken relative to the output folder once the script
// runs there; anchor them to the folder they were meant against.
MapBuildInputs anchored(const MapBuildInputs &in)
{
    MapBuildInputs out = in;
    out.output_dir = fs::absolute(in.output_dir);
    out.merged_osm_path = fs::absolute(in.merged_osm_path);
    out.final_map_path = fs::absolute(in.final_map_path);
    out.run_mapping = fs::absolute(in.run_mapping);
    return out;
}

AppPaths anchored(const AppPaths &paths)
{
    AppPaths out = paths;
    out.local_java_path = fs::absolute(paths.local_java_path);
    return out;
}

ChildCommand script_command(const fs::path &script, const fs::path &working_dir)
{
    ChildCommand c;
    c.working_dir = working_dir;
#ifdef _WIN32
    c.program = command_interpreter();
    // The path reaches the interpreter through a variable: its expansion is
    // not expanded again, and inside the quotes & ( ) ^ are plain text.
    // /d skips AutoRun commands, /v:off keeps '!' plain, /s strips the outer quotes.
    c.native_arguments = std::string("/d /v:off /s /c \"\"%") + SCRIPT_VARIABLE + "%\"\"";
    c.environment = {{SCRIPT_VARIABLE, utf8(script)}, {CARET_VARIABLE, "^"}};
#else
    c.program = "/bin/sh";
    c.arguments = {utf8(script)};
    // Java takes the encoding of file names from the locale: under "C" or
    // "POSIX" it would turn every Korean name into question marks.
    c.environment = {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}};
#endif
    return c;
}

// Removes `p` if it exists. Throws when it exists and cannot be removed.
void remove_if_present(const fs::path &p)
{
    std::error_code ec;
    fs::remove(p, ec);
    if (ec && fs::exists(fs::symlink_status(p)))
        throw std::system_error(ec, "이전 파일을 지울 수 없습니다: " + utf8(p));
}

void print_to_stdout(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

std::string windows_script(const MapBuildInputs &in, const AppPaths &paths)
{
    return render_windows(build_steps(in, paths, "/bin/osmosis.bat"));
}

std::string posix_script(const MapBuildInputs &in, const AppPaths &paths)
{
    return render_posix(build_steps(in, paths, "/bin/osmosis"));
}

fs::path script_path(const MapBuildInputs &in)
{
#ifdef _WIN32
    return in.output_dir / path_from_utf8("run_" + in.base_name + ".bat");
#else
    return in.output_dir / path_from_utf8("run_" + in.base_name + ".sh");
#endif
}

bool is_complete_map_file(const fs::path &map)
{
    // Header: the magic text (20 bytes), the header size (4 bytes), the file
    // format version (4 bytes) and the file size (8 bytes), big-endian. The
    // writer fills in the file size when it has written everything.
    std::ifstream f(map, std::ios::binary);
    std::array<unsigned char, MAPSFORGE_MAGIC_SIZE + 16> head {};
    if (!f.read(reinterpret_cast<char *>(head.data()), head.size()))
        return false;
    if (std::string_view(reinterpret_cast<const char *>(head.data()), MAPSFORGE_MAGIC_SIZE)
        != MAPSFORGE_MAGIC)
        return false;
    std::uint64_t recorded = 0;
    for (std::size_t i = MAPSFORGE_MAGIC_SIZE + 8; i < head.size(); ++i)
        recorded = (recorded << 8) | head[i];
    std::error_code ec;
    const std::uintmax_t actual = fs::file_size(map, ec);
    return !ec && recorded == actual;
}

std::vector<std::string> build_error_lines(const std::string &output)
{
    constexpr std::size_t kMaxLines = 6;
    // "pkg.Name[Exception|Error]: message", possibly after "Caused by: " or
    // "Exception in thread "main" ".
    static const std::regex exception_line(
        R"(^(Caused by: |Exception in thread "[^"]*" )?[A-Za-z_$][\w$]*(\.[\w$]+)+(Exception|Error)(: .*)?$)");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size() && lines.size() < kMaxLines) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const bool wanted = line.rfind("SEVERE:", 0) == 0 || line.rfind("Error: ", 0) == 0
            || std::regex_match(line, exception_line);
        if (wanted && std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    return lines;
}

void remove_stale_map(const fs::path &map)
{
    remove_if_present(map);
}

bool osmosis_available(const AppPaths &paths)
{
#ifdef _WIN32
    const fs::path launcher = paths.osmosis_dir / "bin" / "osmosis.bat";
#else
    const fs::path launcher = paths.osmosis_dir / "bin" / "osmosis";
#endif
    std::error_code ec;
    return fs::is_regular_file(launcher, ec) && fs::exists(paths.local_java_path, ec);
}

MapVerdict judge_map_file(const fs::path &map, const LogFn &log)
{
    std::error_code ec;
    if (fs::exists(map)) {
        const std::uintmax_t size = fs::file_size(map);
        if (size <= 1024) {
            log("❌ [실패] 1KB 파일.", LogTag::Error);
            return MapVerdict::TooSmall;
        }
        if (is_complete_map_file(map)) {
            log("   ✅ 성공! " + format_kb(size) + " KB", LogTag::Info);
            return MapVerdict::Verified;
        }
        // A map the writer did not finish is no map: remove it and report the
        // build like one that made none.
        fs::remove(map, ec);
    }
    log("❌ [실패] .map 미생성", LogTag::Error);
    return MapVerdict::Missing;
}

bool build_map(const MapBuildInputs &given, RunContext &ctx)
{
    const MapBuildInputs in = anchored(given);
    const AppPaths paths = anchored(ctx.paths);
    const fs::path script = script_path(in);

    // A map left by an earlier run would otherwise be judged as this run's.
    remove_stale_map(in.final_map_path);

#ifdef _WIN32
    write_text_file(script, windows_script(in, paths));
#else
    write_text_file(script, posix_script(in, paths));
#endif
    ctx.progress.busy(); // Osmosis tells nothing of how far it is
    const ChildResult run = run_child(script_command(script, in.output_dir));
    // The exit status is not consulted: the map file alone tells.

    std::error_code ec;
    if (ctx.stop_requested()) {
        fs::remove(in.final_map_path, ec); // unfinished
        throw RunStopped {};
    }
    ctx.progress.within_item(1.0);
    const MapVerdict verdict = judge_map_file(in.final_map_path, ctx.log_fn());
    if (verdict == MapVerdict::Verified) {
        fs::remove(script, ec); // a script that stays behind does no harm
    } else if (verdict == MapVerdict::Missing) {
        const std::vector<std::string> reasons = build_error_lines(run.output);
        if (reasons.empty())
            ctx.log("   (출력에 오류 내용이 없습니다. 전체 출력은 표준 출력에 있습니다.)",
                    LogTag::Error);
        for (const std::string &line : reasons)
            ctx.log("   " + line, LogTag::Error);
        print_to_stdout(run.output);
    }
    return verdict == MapVerdict::Verified;
}

void terminate_running_builds()
{
    terminate_children();
}

} // namespace vellaro
