// The built-in map engine: the map written by mapwriter/ from the parts in memory.
#include "BuiltinMap.h"

#include "IoFailure.h"
#include "Memory.h"

#include <cerrno>
#include <cstdio>
#include <ios>
#include <system_error>

namespace vellaro {

namespace {

// Outlines from which the writer's memory is worth handing back before the read-back.
constexpr std::size_t kManyOutlines = 200000;

// The created work file, for the map writer to truncate and fill: made here
// first, so that a map the writer removes after a failure (a full disk) is
// known to have been there and is named.
void create_work_file(const fs::path &work)
{
    std::FILE *f = open_file(work, "wb");
    if (!f)
        throw FileWriteError(work, std::error_code(errno ? errno : EIO, std::generic_category()));
    std::fclose(f);
}

std::optional<BuiltMap> write_builtin_map(const MapTarget &target, const mapwriter::MapInput &parts,
                                          const mapwriter::TagRules &rules, RunContext &ctx,
                                          double progress_from, unsigned threads)
{
    // The map an earlier run left at target.map stays until this one is verified.
    const fs::path &work = target.map_work;
    remove_stale_map(work);
    create_work_file(work);
    mapwriter::MapOptions options;
    apply_description(describe_map(parts, target.source, zooms_of(rules)), options);
    options.threads = threads;
    options.progress
        = [&](double f) { ctx.progress.within_item(progress_from + (1.0 - progress_from) * f); };
    options.keep_going = ctx.keep_going();
    mapwriter::MapStats stats;
    try {
        stopping_with_map(work, ctx, [&] {
            stats = mapwriter::write_map(work, parts, rules, options, ctx.geos);
        });
    } catch (const mapwriter::MapWriteError &e) {
        note_removed_map(work, true, ctx);
        ctx.log(std::string("❌ [실패] 지도 생성: ") + e.what(), LogTag::Error);
        return std::nullopt;
    } catch (const std::ios_base::failure &) {
        const int err = errno; // the failed write's own reason
        note_removed_map(work, true, ctx);
        ctx.log("❌ [실패] 지도 파일을 쓸 수 없습니다: " + path_to_utf8(target.map) + ". "
                    + (err ? io_reason(std::error_code(err, std::generic_category()))
                           : "폴더에 쓸 수 있는지, 디스크에 빈 곳이 있는지 확인하세요")
                    + ".",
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
    return BuiltMap {work, std::move(stats.tile_tally), true, {}, target.map};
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
