#include "ConversionRun.h"

#include "FileName.h"
#include "FolderLock.h"
#include "RegionTable.h"
#include "SingleFile.h"
#include "SplitMode.h"
#include "TagMapping.h"
#include "UnfinishedFiles.h"
#include "Unicode.h"
#include "Workers.h"

#include <unicode/uchar.h>

#include <exception>

namespace vellaro {

std::optional<std::string> region_code_in_name(std::string_view name)
{
    std::size_t run_start = 0;
    int run_length = 0;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const char32_t c = next_code_point(name, i);
        if (u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER) {
            if (run_length == 0)
                run_start = at;
            if (++run_length == 5)
                return std::string(name.substr(run_start, i - run_start));
        } else {
            run_length = 0;
        }
    }
    return std::nullopt;
}

std::optional<std::string> forced_name_for(std::string_view shp_name, const RegionTable &regions)
{
    const auto code = region_code_in_name(shp_name);
    if (!code)
        return std::nullopt;
    const std::string name = regions.get_korean_name(*code);
    if (name == *code)
        return std::nullopt;
    // The region table is the user's text: its names must not lead out of the folder.
    return safe_file_base(name + "_" + *code);
}

std::optional<std::string> OutputNames::claim(const fs::path &shp,
                                              const std::optional<std::string> &forced)
{
    const std::string base = output_base_name(shp, forced);
    if (taken_.insert(fold_case(base)).second)
        return std::nullopt;
    // Taken: first the file's own base name after the taken one, then numbers.
    const std::string own = output_base_name(shp, std::nullopt);
    if (own != base) {
        std::string candidate = base + "_" + own;
        if (taken_.insert(fold_case(candidate)).second)
            return candidate;
    }
    for (int n = 2;; ++n) {
        std::string candidate = base + "_" + std::to_string(n);
        if (taken_.insert(fold_case(candidate)).second)
            return candidate;
    }
}

std::string OutputNames::fold_case(std::string name)
{
    // File systems on Windows and macOS ignore the case of ASCII letters.
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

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

void run_ordinary_mode(const RunSettings &s, RunContext &ctx, const RunFiles &run_files,
                       RunOutcome &outcome)
{
    ctx.log("ℹ️ 일반 모드...", LogTag::Warn);
    const fs::path dir = path_from_utf8(s.target_dir);
    // The maps, OSM files and scripts go into the working folder: a second
    // run there would overwrite them while this one reads them. A folder that
    // cannot hold the lock file cannot hold them either: each file says so.
    const FolderLock lock(dir / kWorkFolderLock);
    if (lock.held_elsewhere()) {
        ctx.log("❌ 다른 작업이 지금 이 작업 폴더('" + s.target_dir
                    + "')에서 지도를 만들고 있어 시작하지 않습니다. 그 작업이 끝난 뒤 다시 "
                      "실행하세요.",
                LogTag::Error);
        outcome.aborted = true;
        return;
    }
    ctx.host.set_result_folder(dir);

    // Every file's output name is settled in list order before any file
    // starts, so that no name depends on which worker gets there first.
    struct Planned
    {
        fs::path shp;
        std::optional<std::string> forced;
        std::optional<std::string> renamed; // the line saying the name was taken
    };
    std::vector<Planned> plan;
    OutputNames names;
    for (const std::string &name : s.shp_files) {
        Planned p {dir / path_from_utf8(name), forced_name_for(name, ctx.regions), std::nullopt};
        if (const auto distinct = names.claim(p.shp, p.forced)) {
            p.renamed = "⚠️ '" + output_base_name(p.shp, p.forced)
                + ".map'은(는) 이번 작업에서 이미 만든 지도입니다. '" + name + "'의 지도는 '"
                + *distinct + ".map'(으)로 만듭니다.";
            p.forced = distinct;
        }
        plan.push_back(std::move(p));
    }

    // One slot per file, each written by the worker that converts it.
    std::vector<char> made(plan.size(), 0);
    const unsigned threads = threads_within_item(s.jobs, static_cast<int>(plan.size()));
    const auto ends = run_items(
        ctx, s.jobs, static_cast<int>(plan.size()), 0.0, 1.0, [&](int i, RunContext &w) {
            const auto at = static_cast<std::size_t>(i);
            const Planned &p = plan[at];
            if (p.renamed)
                w.log(*p.renamed, LogTag::Warn);
            const FileJob job {p.shp,  dir, run_files.mapping_file(), p.forced, &run_files.rules,
                               threads};
            w.host.set_status("변환: " + output_base_name(p.shp, p.forced));
            made[at] = process_single_file(w, s, job) ? 1 : 0;
            if (made[at] != 0)
                w.log("✅ 성공: " + output_base_name(p.shp, p.forced) + ".map", LogTag::Info);
            else
                w.log("❌ 실패: " + s.shp_files[at], LogTag::Error);
            w.progress.within_item(1.0);
        });
    const BatchTally tally = tally_batch(ends, made);
    outcome.converted += tally.converted;
    outcome.failed += tally.failed;
    outcome.stopped_maps += tally.stopped;
    if (tally.cut_short)
        throw RunStopped {};
    ctx.log(summary_line(outcome), LogTag::Info);
    if (every_map_made(outcome))
        ctx.log("🎉 작업 완료.", LogTag::Info);
    else
        ctx.log(failures_line(outcome), LogTag::Error);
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
        const std::optional<fs::path> written
            = generate_mapping(ctx.paths.temp_mapping_file, s.line_style.key, s.line_style.value,
                               s.point_style.key, s.point_style.value, ctx.log_fn());
        if (!written) {
            outcome.aborted = true;
        } else {
            RunSettings run = s;
            run.engine = resolve_engine(s.engine, ctx.paths);
            // The maps are built from the run's own copy: another run may
            // rewrite the program folder's file at any time.
            const RunFiles run_files(tag_mapping_content(s.line_style.key, s.line_style.value,
                                                         s.point_style.key, s.point_style.value),
                                     run.engine);
            ctx.log("⚙️ 지도 엔진: " + std::string(engine_log_name(run.engine)),
                    LogTag::Info);
            if (run.split && !run.split_col.empty())
                run_split_mode(run, ctx, run_files, outcome);
            else
                run_ordinary_mode(run, ctx, run_files, outcome);
        }
    } catch (const RunStopped &) {
        outcome.stopped = true;
        log_quietly(ctx, "⏹ 중지됨", LogTag::Warn);
        log_removed_quietly(ctx);
        log_quietly(ctx, summary_line(outcome), LogTag::Info);
    } catch (const std::exception &e) {
        outcome.aborted = true;
        log_quietly(ctx, std::string("❌ 오류: ") + e.what(), LogTag::Error);
        log_removed_quietly(ctx);
        if (outcome.converted + outcome.failed > 0)
            log_quietly(ctx, summary_line(outcome), LogTag::Info);
    } catch (...) {
        outcome.aborted = true;
        log_quietly(ctx, "❌ 오류: 알 수 없는 오류", LogTag::Error);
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
