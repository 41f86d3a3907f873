// vellaro-convert from its arguments to its exit status.

#include "Command.h"
#include "RenderCommand.h"
#include "Sample.h"

#include "ChildProcess.h"
#include "ColumnDetection.h"
#include "CommandLine.h"
#include "ConsoleHost.h"
#include "ConversionRun.h"
#include "FrontEnd.h"
#include "OptionTables.h"
#include "RegionTable.h"

#include <atomic>
#include <iostream>
#include <memory>
#include <optional>

namespace vellaro::cli {

namespace {

// The window's defaults and what it proposes for `folder`, with the columns
// of its shapefiles (none when none can be read). Throws when the folder
// cannot be listed.
RunSettings proposed_settings(const std::string &folder, const LogFn &log,
                              std::optional<std::vector<std::string>> &columns)
{
    RunSettings s;
    s.target_dir = folder;
    s.line_style = DEFAULT_LINE_OPTIONS.front().tag;
    s.point_style = DEFAULT_POINT_OPTIONS.front().tag;
    s.shp_files = list_working_folder(path_from_utf8(folder), log);
    if (const auto p = propose_columns(path_from_utf8(folder), s.shp_files, log)) {
        columns = p->reading.columns;
        s.sel_tag = p->tag_column.value_or("");
        s.sel_name = p->name_column.value_or("");
        s.split_col = p->split_column.value_or("");
        s.split = p->split_column.has_value();
        s.name_column_of = p->name_columns;
        s.split_column_of = p->split_columns;
    }
    return s;
}

int usage_error(const UsageError &e, bool with_hint)
{
    std::cerr << "vellaro-convert: " << e.what() << "\n";
    if (with_hint)
        std::cerr << "사용법은 'vellaro-convert --help'로 보세요.\n";
    return kExitUsage;
}

// The run of `settings`, stopped by Ctrl-C, `timeout`, a service manager or a
// closed terminal: at once, its map build with the build's whole process
// group, the unfinished map removed; then 128 + the signal.
int run_stoppable(const RunSettings &settings, ConsoleHost &host, const AppPaths &paths,
                  const RegionTable &regions)
{
    const auto stop = std::make_shared<StopFlag>();
    const auto stop_signal = std::make_shared<std::atomic<int>>(0);
    on_termination_request([stop, stop_signal](int sig) {
        *stop_signal = sig;
        stop->request();
    });
    RunContext ctx(host, paths, regions, stop);
    const RunOutcome outcome = run_process(settings, ctx);
    if (*stop_signal != 0)
        return 128 + *stop_signal;
    return (outcome.aborted || outcome.failed > 0) ? kExitFailed : kExitOk;
}

} // namespace

int run_command(const std::vector<std::string> &args)
{
    if (is_render_command(args))
        return run_render_command(args);
    CommandLine line;
    try {
        line = parse_command_line(args);
        if (line.help) {
            std::cout << usage_text();
            return kExitOk;
        }
        if (line.sample)
            return write_sample_command(*line.sample);
        std::error_code ec;
        if (!fs::is_directory(path_from_utf8(line.folder), ec))
            throw UsageError("폴더가 아닙니다: " + line.folder);
    } catch (const UsageError &e) {
        return usage_error(e, true);
    }

    ConsoleHost host;
    const LogFn log = [&host](const std::string &m, LogTag t) { host.log(m, t); };
    const AppPaths paths = AppPaths::of_program(program_folder());

    // What the window does at start-up and when the folder is chosen.
    RegionTable regions;
    load_region_table(paths, regions, log);
    RunSettings s;
    std::optional<std::vector<std::string>> columns;
    try {
        s = proposed_settings(line.folder, log, columns);
    } catch (const std::exception &e) {
        std::cerr << "vellaro-convert: 폴더를 읽을 수 없습니다: " << line.folder << ": " << e.what()
                  << "\n";
        return kExitUsage;
    }
    if (s.shp_files.empty()) {
        host.log(no_shapefiles_message(line.folder), LogTag::Error);
        return kExitFailed;
    }
    try {
        // A file that cannot be read is reported by the run itself.
        if (columns)
            check_columns(line, *columns,
                          s.shp_files.size() == 1
                              ? s.shp_files.front()
                              : "셰이프파일 " + std::to_string(s.shp_files.size()) + "개");
    } catch (const UsageError &e) {
        return usage_error(e, false);
    }
    apply_command_line(line, s);
    return run_stoppable(s, host, paths, regions);
}

} // namespace vellaro::cli
