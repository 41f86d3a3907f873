// The Osmosis map engine: the build script run as a child process on the OSM file.
#include "OsmosisMap.h"

#include "ChildProcess.h"
#include "MapWriter.h"
#include "TextFile.h"
#include "UnfinishedFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

void print_to_stdout(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// What the map must hold: the tile assignment of the parts that went into
// the OSM file, as the built-in writer makes it; none when that writer
// refuses a tile (the map is then judged on its points and whether it reads
// whole).
std::optional<std::vector<mapwriter::TileTally>>
planned_tiles(const fs::path &map, const mapwriter::MapInput &parts,
              const mapwriter::TagRules &rules, const MapDescription &description, RunContext &ctx)
{
    mapwriter::MapOptions options;
    apply_description(description, options);
    options.keep_going = ctx.keep_going();
    std::optional<std::vector<mapwriter::TileTally>> tiles;
    try {
        stopping_with_map(map, ctx, [&] {
            tiles = mapwriter::plan_map(parts, rules, options, ctx.geos).tile_tally;
        });
    } catch (const mapwriter::MapWriteError &) {
    }
    return tiles;
}

// After the verdict: a verified map's script goes (one that stays does no
// harm); for a missing map the log says why and standard output has the
// whole output.
void after_build(MapVerdict verdict, const fs::path &script, const std::string &output,
                 RunContext &ctx)
{
    std::error_code ec;
    if (verdict == MapVerdict::Verified) {
        fs::remove(script, ec);
    } else if (verdict == MapVerdict::Missing) {
        const std::vector<std::string> reasons = build_error_lines(output);
        if (reasons.empty())
            ctx.log("   (출력에 오류 내용이 없습니다. 전체 출력은 표준 출력에 있습니다.)",
                    LogTag::Error);
        for (const std::string &line : reasons)
            ctx.log("   " + line, LogTag::Error);
        print_to_stdout(output);
    }
}

BuiltMap run_osmosis(const MapBuildInputs &given, RunContext &ctx, const mapwriter::MapInput *parts,
                     const mapwriter::TagRules *rules)
{
    MapBuildInputs in = anchored(given);
    // The header the built-in writer would write for the same parts.
    if (parts && rules)
        in.description = describe_map(*parts, in.source, zooms_of(*rules));
    const AppPaths paths = anchored(ctx.paths);
    const fs::path script = script_path(in);

    // A map left at the build's path would otherwise be judged as this build's.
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

    BuiltMap built;
    built.map = in.final_map_path;
    std::error_code ec;
    if (parts && rules && fs::exists(in.final_map_path, ec))
        built.tiles = planned_tiles(in.final_map_path, *parts, *rules, in.description, ctx);
    ctx.progress.within_item(1.0);
    built.after_verdict = [script, output = run.output, &ctx](MapVerdict verdict) {
        after_build(verdict, script, output, ctx);
    };
    return built;
}

} // namespace

OsmosisMapBuilder::OsmosisMapBuilder(const std::string &mapping_content, std::string java_heap,
                                     int at_once)
    : MapBuilder(tag_rules_of(mapping_content))
    , mapping_(mapping_content)
    , java_heap_(std::move(java_heap))
    , at_once_(std::max(1, at_once))
{
}

void OsmosisMapBuilder::announce(const LogFn &log) const
{
    log("☕ Java(Osmosis) 지도 빌드는 한 번에 " + std::to_string(at_once_)
            + "개씩 합니다 (Java 메모리 " + java_heap_ + "씩, 지금 남은 메모리에 맞춰).",
        LogTag::Info);
}

void OsmosisMapBuilder::take_turn(RunContext &ctx) const
{
    std::unique_lock lock(mutex_);
    while (running_ >= at_once_) {
        turn_.wait_for(lock, std::chrono::milliseconds(100));
        if (ctx.stop_requested()) {
            lock.unlock();
            ctx.check_stop();
        }
    }
    ++running_;
}

void OsmosisMapBuilder::end_turn() const
{
    {
        const std::lock_guard lock(mutex_);
        --running_;
    }
    turn_.notify_one();
}

std::optional<BuiltMap> OsmosisMapBuilder::build(const MapTarget &target,
                                                 const mapwriter::MapInput &parts, RunContext &ctx,
                                                 double /*progress_from*/,
                                                 unsigned /*threads*/) const
{
    // Each build is a Java of its own heap: no more at once than memory holds.
    take_turn(ctx);
    struct Turn
    {
        const OsmosisMapBuilder &builder;
        ~Turn() { builder.end_turn(); }
    } const turn {*this};
    // Osmosis reads the work OSM file and writes the work map; the verdict
    // puts a verified map in place.
    BuiltMap built = run_osmosis(MapBuildInputs::for_target(target, mapping_.file(), java_heap_),
                                 ctx, &parts, &rules());
    built.final_map = target.map;
    return built;
}

bool build_map_with_osmosis(const MapBuildInputs &in, RunContext &ctx,
                            const mapwriter::MapInput *parts, const mapwriter::TagRules *rules)
{
    return judge_built_map(run_osmosis(in, ctx, parts, rules), parts, rules, ctx);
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

int java_builds_at_once(std::string_view java_heap, std::optional<std::uint64_t> available,
                        int jobs)
{
    constexpr std::uint64_t kMiB = std::uint64_t {1024} * 1024;
    // Java itself beyond its heap (its threads' stacks, code, buffers), and
    // what the program keeps for its own work meanwhile.
    constexpr std::uint64_t kPerJava = 512 * kMiB;
    constexpr std::uint64_t kProgram = 1024 * kMiB;
    if (!available || jobs <= 1 || !is_java_heap(java_heap))
        return 1;
    std::uint64_t heap = 0;
    for (const char c : java_heap.substr(0, java_heap.size() - 1))
        heap = heap * 10 + static_cast<std::uint64_t>(c - '0');
    heap *= java_heap.back() == 'G' ? 1024 * kMiB : kMiB;
    if (*available <= kProgram)
        return 1;
    const std::uint64_t fit = (*available - kProgram) / (heap + kPerJava);
    return static_cast<int>(std::clamp<std::uint64_t>(fit, 1, static_cast<std::uint64_t>(jobs)));
}

bool osmosis_available(const AppPaths &paths)
{
    const fs::path launcher = osmosis_launcher(paths);
    std::error_code ec;
    return fs::is_regular_file(launcher, ec) && fs::exists(paths.local_java_path, ec);
}

void terminate_running_builds()
{
    remove_unfinished_files([] { terminate_children(); });
}

} // namespace vellaro
