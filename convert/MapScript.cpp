// The map-build script: its text for cmd.exe or /bin/sh, its name and its command.

#include "MapScript.h"

#include <optional>
#include <variant>
#include <vector>

namespace vellaro {

namespace {

// The heap limit when the inputs name none that is well formed.
constexpr const char *SAFE_MEM = "8G";

// `heap` when it is a heap size, so that nothing but a size reaches the
// script; SAFE_MEM otherwise.
std::string java_heap_option(const std::string &heap)
{
    return std::string("-Xmx") + (is_java_heap(heap) ? heap : SAFE_MEM) + " -Xss512m";
}

// The file name of Osmosis's launcher in its bin folder.
const char *launcher_name(ScriptFlavour flavour)
{
    return flavour == ScriptFlavour::WindowsCmd ? "osmosis.bat" : "osmosis";
}

// Set in the environment of the Windows command interpreter by build_map_with_osmosis:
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
    std::vector<Word> arguments {{"--read-xml", {}},
                                 {"file=", utf8(in.merged_osm_path)},
                                 {"compressionMethod=none", {}},
                                 {"--sort", {}},
                                 {"--mapfile-writer", {}},
                                 {"file=", utf8(in.final_map_path)},
                                 {"type=hd", {}}};
    // The box, start and comment of the map's header; the comment's text
    // (it names the source file) is quoted as a path is.
    for (const auto &[word, text] : osmosis_description_args(in.description))
        arguments.push_back(text.empty() ? Word {word, {}} : Word {word, text});
    arguments.push_back({"tag-conf-file=", utf8(in.run_mapping)});
    return {
        SetVariable {"JAVACMD", {"", utf8(paths.local_java_path)}},
        SetVariable {"JAVACMD_OPTIONS", {java_heap_option(in.java_heap), {}}},
        Echo {"[Start Osmosis]"},
        Run {osmosis_folder(paths) + launcher, std::move(arguments)},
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

} // namespace

bool is_java_heap(std::string_view heap)
{
    return heap.size() >= 2 && heap.size() <= 5 && (heap.back() == 'G' || heap.back() == 'M')
        && heap.find_first_not_of("0123456789") == heap.size() - 1 && heap[0] != '0';
}

std::string windows_script(const MapBuildInputs &in, const AppPaths &paths)
{
    return render_windows(
        build_steps(in, paths, std::string("/bin/") + launcher_name(ScriptFlavour::WindowsCmd)));
}

std::string posix_script(const MapBuildInputs &in, const AppPaths &paths)
{
    return render_posix(
        build_steps(in, paths, std::string("/bin/") + launcher_name(ScriptFlavour::PosixShell)));
}

fs::path osmosis_launcher(const AppPaths &paths, ScriptFlavour flavour)
{
    return paths.osmosis_dir / "bin" / launcher_name(flavour);
}

std::string script_text(const MapBuildInputs &in, const AppPaths &paths, ScriptFlavour flavour)
{
    return flavour == ScriptFlavour::WindowsCmd ? windows_script(in, paths)
                                                : posix_script(in, paths);
}

fs::path script_path(const MapBuildInputs &in, ScriptFlavour flavour)
{
    const char *extension = flavour == ScriptFlavour::WindowsCmd ? ".bat" : ".sh";
    return in.output_dir / path_from_utf8(script_file_name(in.base_name, extension));
}

ChildCommand script_command(const fs::path &script, const fs::path &working_dir,
                            ScriptFlavour flavour)
{
    ChildCommand c;
    c.program = script_interpreter();
    c.working_dir = working_dir;
    switch (flavour) {
    case ScriptFlavour::WindowsCmd:
        // The path reaches the interpreter through a variable: its expansion is
        // not expanded again, and inside the quotes & ( ) ^ are plain text.
        // /d skips AutoRun commands, /v:off keeps '!' plain, /s strips the outer
        // quotes.
        c.arguments
            = {"/d", "/v:off", "/s", "/c", std::string("\"\"%") + SCRIPT_VARIABLE + "%\"\""};
        c.argument_form = ArgumentForm::Verbatim;
        c.environment = {{SCRIPT_VARIABLE, utf8(script)}, {CARET_VARIABLE, "^"}};
        break;
    case ScriptFlavour::PosixShell:
        c.arguments = {utf8(script)};
        // Java takes the encoding of file names from the locale: under "C" or
        // "POSIX" it would turn every Korean name into question marks.
        c.environment = {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}};
        break;
    }
    return c;
}

} // namespace vellaro
