// The Osmosis map build and the verdict on a map, shared by both engines.
#include "MapBuild.h"

#include "ChildProcess.h"
#include "MapFormat.h"
#include "NativeMap.h"
#include "NumberFormat.h"
#include "TextFile.h"
#include "UnfinishedFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <system_error>
#include <vector>

namespace vellaro {

namespace {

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

// Removes `p` if it exists. Throws when it exists and cannot be removed.
void remove_if_present(const fs::path &p)
{
    std::error_code ec;
    fs::remove(p, ec);
    if (ec && fs::exists(fs::symlink_status(p)))
        throw std::system_error(ec, "이전 파일을 지울 수 없습니다: " + path_to_utf8(p));
}

void print_to_stdout(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

bool is_complete_map_file(const fs::path &map)
{
    // The writer fills in the header's file size when it has written
    // everything.
    namespace format = mapwriter::format;
    std::ifstream f(map, std::ios::binary);
    std::array<unsigned char, format::kFileSizeOffset + 8> head {};
    if (!f.read(reinterpret_cast<char *>(head.data()), head.size()))
        return false;
    if (std::string_view(reinterpret_cast<const char *>(head.data()), format::kMagic.size())
        != format::kMagic)
        return false;
    std::uint64_t recorded = 0;
    for (std::size_t i = format::kFileSizeOffset; i < head.size(); ++i)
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
    const fs::path launcher = osmosis_launcher(paths);
    std::error_code ec;
    return fs::is_regular_file(launcher, ec) && fs::exists(paths.local_java_path, ec);
}

namespace {

// Moves a map that failed the read-back out of the way of map apps.
void set_aside(const fs::path &map, const LogFn &log)
{
    const fs::path aside = set_aside_name(map);
    std::error_code ec;
    fs::rename(map, aside, ec);
    if (!ec) {
        log("   🗂️ 이 파일은 지도로 쓰지 않도록 '" + path_to_utf8(aside.filename())
                + "'(으)로 이름을 바꿨습니다.",
            LogTag::Error);
        return;
    }
    fs::remove(map, ec);
    if (!ec)
        log("   🗑️ 이 파일은 이름을 바꿀 수 없어 지웠습니다.", LogTag::Error);
    else
        log("   ⚠️ 이 파일을 치울 수 없습니다: " + path_to_utf8(map)
                + " — 지도 앱에서 쓰지 말고 직접 지우세요.",
            LogTag::Error);
}

} // namespace

MapVerdict judge_map_file(const fs::path &map, const mapwriter::MapExpectation *expected,
                          const LogFn &log, const std::function<bool()> &keep_going)
{
    std::error_code ec;
    if (fs::exists(map)) {
        const std::uintmax_t size = fs::file_size(map);
        if (size <= 1024) {
            log("❌ [실패] 1KB 파일.", LogTag::Error);
            return MapVerdict::TooSmall;
        }
        if (is_complete_map_file(map)) {
            const mapwriter::MapCheck check = mapwriter::check_map(map, expected, keep_going);
            if (check.ok()) {
                log("   ✅ 성공! " + format_kb(size) + " KB", LogTag::Info);
                return MapVerdict::Verified;
            }
            log("❌ [실패] 지도를 다시 읽어 보니 온전하지 않습니다 (" + format_kb(size) + " KB):",
                LogTag::Error);
            for (const std::string &p : check.problems)
                log("   - " + p, LogTag::Error);
            set_aside(map, log);
            return MapVerdict::Unreadable;
        }
        // A map the writer did not finish is no map: remove it and report the
        // build like one that made none.
        fs::remove(map, ec);
    }
    log("❌ [실패] .map 미생성", LogTag::Error);
    return MapVerdict::Missing;
}

bool build_map_with_osmosis(const MapBuildInputs &given, RunContext &ctx,
                            const mapwriter::MapInput *input)
{
    const MapBuildInputs in = anchored(given);
    const AppPaths paths = anchored(ctx.paths);
    const fs::path script = script_path(in);

    // A map left by an earlier run would otherwise be judged as this run's.
    remove_stale_map(in.final_map_path);

    // Until the build has ended, the script and the map are unfinished: a
    // stop (or the end of the program) removes them.
    UnfinishedFiles unfinished({script, in.final_map_path}, &ctx.removed_files);
    write_text_file(script, script_text(in, paths, script_flavour()));
    ctx.progress.busy(); // Osmosis tells nothing of how far it is
    const ChildResult run = run_child(script_command(script, in.output_dir), &ctx.child_stop());
    // The exit status is not consulted: the map file alone tells.
    ctx.check_stop();
    unfinished.finished();

    std::error_code ec;
    // What the map must hold: the tile assignment of the parts that went into
    // the OSM file, as the built-in writer makes it.
    std::optional<mapwriter::TagRules> rules;
    std::optional<mapwriter::MapStats> plan;
    std::optional<mapwriter::MapExpectation> expected;
    const bool map_made = fs::exists(in.final_map_path, ec);
    if (input && map_made) {
        rules = read_tag_rules(in.run_mapping);
        mapwriter::MapOptions options;
        options.progress = [&](double) { return !ctx.stop_requested(); };
        try {
            plan = mapwriter::plan_map(*input, *rules, options, ctx.geos);
        } catch (const mapwriter::MapWriteCancelled &) {
            fs::remove(in.final_map_path, ec); // not verified
            ctx.removed_files.push_back(in.final_map_path);
            throw RunStopped {};
        } catch (const mapwriter::MapWriteError &) {
            // A tile the built-in writer refuses: the map is judged on its
            // points and whether it reads whole.
        }
        expected
            = mapwriter::MapExpectation {input, &*rules, plan ? &plan->tile_tally : nullptr, false};
    }
    ctx.progress.within_item(1.0);
    MapVerdict verdict = MapVerdict::Missing;
    try {
        verdict = judge_map_file(in.final_map_path, expected ? &*expected : nullptr, ctx.log_fn(),
                                 [&] { return !ctx.stop_requested(); });
    } catch (const mapwriter::MapCheckStopped &) {
        fs::remove(in.final_map_path, ec); // not verified
        ctx.removed_files.push_back(in.final_map_path);
        throw RunStopped {};
    }
    if (map_made && verdict != MapVerdict::Unreadable && !fs::exists(in.final_map_path, ec))
        ctx.removed_files.push_back(in.final_map_path); // the verdict took it away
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
    remove_unfinished_files([] { terminate_children(); });
}

} // namespace vellaro
