// The built-in map engine: the map written by mapwriter/ from the parts in memory.
#include "BuiltinMap.h"

#include "Memory.h"

#include <ios>
#include <system_error>

namespace vellaro {

namespace {

// Outlines from which the writer's memory is worth handing back before the read-back.
constexpr std::size_t kManyOutlines = 200000;

std::optional<BuiltMap> write_builtin_map(const MapTarget &target, const mapwriter::MapInput &parts,
                                          const mapwriter::TagRules &rules, RunContext &ctx,
                                          double progress_from, unsigned threads)
{
    remove_stale_map(target.map);
    mapwriter::MapOptions options;
    apply_description(describe_map(parts, target.source, zooms_of(rules)), options);
    options.threads = threads;
    // The writer removes an unfinished map itself; once it has written a
    // tile, the map it removes is one the log names.
    bool map_begun = false;
    options.progress = [&](double f) {
        map_begun = true;
        ctx.progress.within_item(progress_from + (1.0 - progress_from) * f);
        return !ctx.stop_requested();
    };
    options.stop_asked = [&] { return ctx.stop_requested(); };
    mapwriter::MapStats stats;
    try {
        stopping_with_map(
            target.map, ctx,
            [&] { stats = mapwriter::write_map(target.map, parts, rules, options, ctx.geos); },
            [&] { return map_begun; });
    } catch (const mapwriter::MapWriteError &e) {
        note_removed_map(target.map, map_begun, ctx);
        ctx.log(std::string("❌ [실패] 지도 생성: ") + e.what(), LogTag::Error);
        return std::nullopt;
    } catch (const std::ios_base::failure &e) {
        note_removed_map(target.map, map_begun, ctx);
        ctx.log("❌ [실패] 지도 파일을 쓸 수 없습니다: " + path_to_utf8(target.map)
                    + ". 폴더에 쓸 수 있는지, 디스크에 빈 곳이 있는지 확인하세요. (" + e.what()
                    + ")",
                LogTag::Error);
        return std::nullopt;
    }
    ctx.progress.within_item(1.0);
    // The writer's memory goes back before the read-back takes its own, when
    // there is much of it.
    if (parts.way_count() >= kManyOutlines)
        release_free_memory();
    // The writer's own tally is what the tile assignment gave; the read-back
    // shows whether the file holds it.
    return BuiltMap {target.map, std::move(stats.tile_tally), true, {}};
}

} // namespace

std::optional<BuiltMap> BuiltinMapBuilder::build(const MapTarget &target,
                                                 const mapwriter::MapInput &parts, RunContext &ctx,
                                                 double progress_from, unsigned threads) const
{
    return write_builtin_map(target, parts, rules(), ctx, progress_from, threads);
}

bool build_map_builtin(const MapTarget &target, const mapwriter::MapInput &parts,
                       const mapwriter::TagRules &rules, RunContext &ctx, double progress_from,
                       unsigned threads)
{
    return judge_built_map(write_builtin_map(target, parts, rules, ctx, progress_from, threads),
                           &parts, &rules, ctx);
}

} // namespace vellaro
