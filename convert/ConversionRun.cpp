// The conversion run on its own thread: the plan, the run files, then ordinary or split mode.

#include "ConversionRun.h"

#include "Failure.h"
#include "FolderLock.h"
#include "IoFailure.h"
#include "MapOutput.h"
#include "ShippedTheme.h"
#include "SingleFile.h"
#include "SplitMode.h"
#include "TagMapping.h"
#include "UnfinishedFiles.h"
#include "Workers.h"

#include <exception>

namespace vellaro {

std::string summary_line(const RunOutcome &o)
{
    std::string line = "📊 지도 " + std::to_string(o.converted + o.failed + o.stopped_maps)
        + "개 중 " + std::to_string(o.converted) + "개 성공, " + std::to_string(o.failed)
        + "개 실패";
    if (o.stopped_maps > 0)
        line += ", " + std::to_string(o.stopped_maps) + "개 중지";
    return line;
}

bool every_map_made(const RunOutcome &o)
{
    return o.failed == 0 && o.converted > 0;
}

std::string failures_line(const RunOutcome &o)
{
    const int total = o.converted + o.failed;
    if (total == 0)
        return "⚠️ 지도를 하나도 만들지 못했습니다. 로그에서 실패 "
               "이유를 "
               "확인하세요.";
    return "⚠️ 지도 " + std::to_string(total) + "개 중 " + std::to_string(o.failed)
        + "개를 만들지 못했습니다. 로그에서 실패 이유를 확인하세요.";
}

std::string no_shapefiles_message(const std::string &folder)
{
    return "❌ 폴더에 셰이프파일(.shp)이 없습니다: " + folder
        + " — .shp 파일이 들어 있는 폴더를 지정하세요.";
}

namespace {

void run_ordinary_mode(const RunPlan &plan, RunContext &ctx, const MapBuilder &builder,
                       RunOutcome &outcome)
{
    ctx.log("ℹ️ 일반 모드...", LogTag::Warn);
    const fs::path &dir = plan.folder;
    // The maps go beside the shapefiles: a folder that cannot take them is
    // refused before any file is read.
    if (const std::optional<std::error_code> fault = write_fault_in(dir)) {
        ctx.log("❌ 작업 폴더('" + path_to_utf8(dir)
                    + "')에 지도를 만들 수 없어 시작하지 않습니다 (지도는 셰이프파일과 같은 "
                      "폴더에 만들어집니다): "
                    + io_reason(*fault) + ".",
                LogTag::Error);
        outcome.aborted = true;
        return;
    }
    // The maps, OSM files and scripts go into the working folder: a second
    // run there would overwrite them while this one reads them.
    const FolderLock lock(dir / kWorkFolderLock);
    if (lock.held_elsewhere()) {
        ctx.log("❌ 다른 작업이 지금 이 작업 폴더('" + path_to_utf8(dir)
                    + "')에서 지도를 만들고 있어 시작하지 않습니다. 그 작업이 끝난 뒤 다시 "
                      "실행하세요.",
                LogTag::Error);
        outcome.aborted = true;
        return;
    }
    remove_leftover_work_files(dir, ctx);
    ctx.host.set_result_folder(dir);

    const std::vector<SettledName> names = settle_output_names(dir, plan.files, ctx.regions);

    // One slot per file, each written by the worker that converts it.
    const int count = static_cast<int>(plan.files.size());
    std::vector<char> made(plan.files.size(), 0);
    const unsigned threads = threads_within_item(plan.jobs, count);
    const auto ends = run_items(ctx, plan.jobs, count, 0.0, 1.0, [&](int i, RunContext &w) {
        const auto at = static_cast<std::size_t>(i);
        const SettledName &name = names[at];
        if (name.renamed)
            w.log(*name.renamed, LogTag::Warn);
        const FileJob job {.shp_path = dir / plan.files[at],
                           .output_dir = dir,
                           .forced_name = name.forced,
                           .builder = &builder,
                           .threads = threads,
                           .name_column = plan.name_column_for(plan.files[at])};
        const std::string base = output_base_name(job.shp_path, job.forced_name);
        w.host.set_status("변환: " + base);
        made[at] = process_single_file(w, plan, job) ? 1 : 0;
        if (made[at] != 0)
            w.log("✅ 성공: " + map_file_name(base), LogTag::Info);
        else
            w.log("❌ 실패: " + path_to_utf8(plan.files[at]), LogTag::Error);
        w.progress.within_item(1.0);
    });
    const BatchTally tally = tally_batch(ends, made);
    outcome.converted += tally.converted;
    outcome.failed += tally.failed;
    outcome.stopped_maps += tally.stopped;
    if (tally.cut_short)
        throw RunStopped {};
    if (outcome.converted > 0)
        write_theme_beside_maps(dir, ctx.log_fn());
    ctx.log(summary_line(outcome), LogTag::Info);
    if (every_map_made(outcome))
        ctx.log("🎉 작업 완료.", LogTag::Info);
    else
        ctx.log(failures_line(outcome), LogTag::Error);
    if (outcome.converted > 0)
        ctx.log("📂 지도 위치: '" + path_to_utf8(fs::absolute(dir)) + "'", LogTag::Info);
}

// Logs an error line from the run's own boundary; the host may fail as well.
void log_quietly(RunContext &ctx, const std::string &msg, LogTag tag)
{
    try {
        ctx.log(msg, tag);
    } catch (...) {
    }
}

void log_removed_quietly(RunContext &ctx)
{
    try {
        ctx.log_removed_files();
    } catch (const std::exception &) {
        // the host cannot log any more: nothing to tell it
    }
}

} // namespace

RunOutcome run_process(const RunSettings &s, RunContext &ctx)
{
    RunOutcome outcome;
    try {
        if (s.shp_files.empty()) {
            // Refused before anything is written or moved.
            outcome.aborted = true;
            ctx.log(no_shapefiles_message(s.target_dir), LogTag::Error);
            ctx.host.run_finished();
            return outcome;
        }
        const RunPlan plan = make_run_plan(s);
        // One content for the program folder's file and the run's own copy.
        const std::string mapping
            = tag_mapping_content(plan.line_style.key, plan.line_style.value, plan.point_style.key,
                                  plan.point_style.value, plan.zooms);
        // The built-in engine builds from the rules in memory: a program
        // folder it cannot write to does not stop it.
        const MappingNeed need
            = plan.engine == MapEngine::Builtin ? MappingNeed::Optional : MappingNeed::Required;
        const std::optional<fs::path> written = generate_mapping(
            ctx.paths.temp_mapping_file, mapping, plan.zooms, ctx.log_fn(), need);
        if (!written && need == MappingNeed::Required) {
            outcome.aborted = true;
        } else {
            // The maps are built from the run's own copy: another run may
            // rewrite the program folder's file at any time.
            const std::unique_ptr<MapBuilder> builder
                = make_map_builder(plan.engine, mapping, plan.java_heap, plan.jobs);
            ctx.log("⚙️ 지도 엔진: " + std::string(builder->name()), LogTag::Info);
            builder->announce(ctx.log_fn());
            if (plan.split)
                run_split_mode(plan, ctx, *builder, outcome);
            else
                run_ordinary_mode(plan, ctx, *builder, outcome);
        }
    } catch (const RunStopped &) {
        outcome.stopped = true;
        log_quietly(ctx, "⏹ 중지됨", LogTag::Warn);
        log_removed_quietly(ctx);
        log_quietly(ctx, summary_line(outcome), LogTag::Info);
    } catch (...) {
        outcome.aborted = true;
        log_quietly(ctx, caught_failure_line(FailureScope::Run), LogTag::Error);
        log_removed_quietly(ctx);
        if (outcome.converted + outcome.failed > 0)
            log_quietly(ctx, summary_line(outcome), LogTag::Info);
    }
    ctx.host.run_finished();
    return outcome;
}

RunOutcome run_process(const RunSettings &s, const AppPaths &paths, const RegionTable &regions,
                       RunHost &host)
{
    RunContext ctx(host, paths, regions);
    return run_process(s, ctx);
}

} // namespace vellaro
