// Shared test helpers: scratch folders, program paths, a recording run host, maps read back.

#include "TestSupport.h"

#include "Fixtures.h"
#include "MapFormat.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

namespace vellaro::test {

RegionTable default_regions()
{
    RegionTable t;
    parse_sigungu_text(DEFAULT_SIGUNGU_DATA, t);
    return t;
}

fs::path scratch_dir(const std::string &name)
{
    fs::path dir = fs::path(VELLARO_BINARY_DIR) / "test-scratch" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

AppPaths paths_with_runtime(const fs::path &base)
{
    AppPaths p = AppPaths::under(base);
    const AppPaths runtime = AppPaths::under(VELLARO_RUNTIME_BASE);
    p.osmosis_dir = runtime.osmosis_dir;
    p.local_java_path = runtime.local_java_path;
    return p;
}

void RecordingHost::log(const std::string &msg, LogTag tag)
{
    lines.push_back({msg, tag});
}
void RecordingHost::set_status(const std::string &text)
{
    statuses.push_back(text);
}
void RecordingHost::set_progress(int value, int maximum)
{
    progress.emplace_back(value, maximum);
}
void RecordingHost::set_progress_busy()
{
    progress.emplace_back(-1, -1);
}
void RecordingHost::show_info(const std::string &title, const std::string &text)
{
    boxes.emplace_back(title, text);
}
void RecordingHost::show_end_box(const EndBox &box)
{
    boxes.emplace_back(box.title, box.text);
    box_warnings.push_back(box.warning);
}
void RecordingHost::set_result_folder(const fs::path &folder)
{
    result_folders.push_back(folder);
}
void RecordingHost::run_finished()
{
    ++finished;
}

LogFn RecordingHost::log_fn()
{
    return [this](const std::string &msg, LogTag tag) { log(msg, tag); };
}

std::vector<std::string> RecordingHost::messages() const
{
    std::vector<std::string> out;
    for (const LogLine &l : lines)
        out.push_back(l.msg);
    return out;
}

std::vector<int> processes_mentioning(const std::string &needle)
{
    std::vector<int> pids;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end while it is looked at: reading its files then fails.
        std::string args;
        try {
            std::ifstream cmdline(e.path() / "cmdline", std::ios::binary);
            args.assign(std::istreambuf_iterator<char>(cmdline), {});
        } catch (const std::ios_base::failure &) {
            continue;
        }
        if (args.find(needle) == std::string::npos)
            continue;
        // Gone by now (its state unreadable) or a zombie: not running.
        std::ifstream stat_file(e.path() / "stat");
        std::string stat;
        std::getline(stat_file, stat);
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.size() <= close + 2 || stat[close + 2] == 'Z')
            continue;
        pids.push_back(std::stoi(name));
    }
    return pids;
}

std::string sh_quote(const std::string &s)
{
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::pair<int, std::string> run_command(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, output};
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        output.append(buf, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

namespace {

// The start of a command line that runs one of the programs of
// tests/support/java. Java takes the encoding of file names and of its output
// from the locale: the helpers get a UTF-8 one of their own, whatever the
// tests run under.
std::string java_helper(const char *program)
{
    return "LC_ALL=C.UTF-8 " + sh_quote(VELLARO_JAVA) + " -Djava.awt.headless=true -cp "
        + sh_quote(VELLARO_MAPCHECK_CLASSPATH) + " " + program;
}

// Runs one of the reader programs of tests/support/java on `map` with the
// area and further arguments; its output lines, a failure line first when it failed.
std::vector<std::string> run_reader(const char *program, const fs::path &map, double min_lat,
                                    double min_lon, double max_lat, double max_lon,
                                    const std::string &more)
{
    std::ostringstream cmd;
    cmd.precision(10);
    cmd << java_helper(program) << ' ' << sh_quote(path_to_utf8(map)) << ' ' << min_lat << ' '
        << min_lon << ' ' << max_lat << ' ' << max_lon << more << " 2>&1";
    const auto [status, out] = run_command(cmd.str());
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (status != 0)
        lines.insert(lines.begin(),
                     std::string(program) + " failed with status " + std::to_string(status));
    return lines;
}

} // namespace

std::vector<std::string> read_map(const fs::path &map, double min_lat, double min_lon,
                                  double max_lat, double max_lon)
{
    return run_reader("MapCheck", map, min_lat, min_lon, max_lat, max_lon, "");
}

std::vector<std::string> dump_map(const fs::path &map, double min_lat, double min_lon,
                                  double max_lat, double max_lon, int min_zoom, int max_zoom)
{
    return run_reader("MapDump", map, min_lat, min_lon, max_lat, max_lon,
                      " " + std::to_string(min_zoom) + " " + std::to_string(max_zoom));
}

std::vector<std::string> render_map(const fs::path &map, double min_lat, double min_lon,
                                    double max_lat, double max_lon, int zoom,
                                    const fs::path &out_dir,
                                    const std::vector<std::string> &options)
{
    fs::create_directories(out_dir);
    std::string more = " " + std::to_string(zoom) + " " + sh_quote(path_to_utf8(out_dir));
    for (const std::string &o : options)
        more += " " + sh_quote(o);
    return run_reader("MapRender", map, min_lat, min_lon, max_lat, max_lon, more);
}

long long render_ink(const RenderView &v, const fs::path &png, std::string *failure)
{
    std::ostringstream cmd;
    cmd.precision(10);
    cmd << java_helper("MapScene") << ' ' << sh_quote(path_to_utf8(png)) << ' ' << sh_quote(v.theme)
        << ' ' << sh_quote(v.style) << ' ' << v.zoom << ' ' << v.lat << ' ' << v.lon << ' '
        << v.tiles << ' ' << (v.return_all ? "all" : "first") << ' ' << v.what;
    for (const fs::path &m : v.maps)
        cmd << ' ' << sh_quote(path_to_utf8(m));
    cmd << " 2>&1";
    const auto [status, out] = run_command(cmd.str());
    const std::size_t at = out.rfind("ink ");
    if (status != 0 || at == std::string::npos) {
        if (failure)
            *failure = out;
        return -1;
    }
    return std::stoll(out.substr(at + 4));
}

std::vector<std::string> map_header(const fs::path &map)
{
    const auto [status, out]
        = run_command(java_helper("MapHeader") + " " + sh_quote(path_to_utf8(map)) + " 2>&1");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (status != 0)
        lines.insert(lines.begin(), "MapHeader failed with status " + std::to_string(status));
    return lines;
}

std::string undated_bytes(const fs::path &file)
{
    std::string bytes = fixtures::read_file_bytes(file);
    const std::size_t at = mapwriter::format::kCreationDateOffset;
    if (file.extension() == ".map" && bytes.size() >= at + 8)
        bytes.replace(at, 8, 8, '\0');
    return bytes;
}

} // namespace vellaro::test
