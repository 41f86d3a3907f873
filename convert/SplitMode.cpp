// Region split mode: each input file read once, its groups written as shapefiles and converted from
// memory.

#include "SplitMode.h"

#include "Failure.h"
#include "FileName.h"
#include "FolderLock.h"
#include "MapOutput.h"
#include "RegionTable.h"
#include "RingNesting.h"
#include "ShapefileFiles.h"
#include "ShippedTheme.h"
#include "SingleFile.h"
#include "Trash.h"
#include "UnfinishedFiles.h"
#include "Unicode.h"
#include "Workers.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <exception>
#include <iterator>
#include <sstream>
#include <unordered_map>

namespace vellaro {

namespace {

const char *const kGroupColumn = "__SPLIT_GROUP__";
const char *const kMissingMarker = "NULL";

void delete_companions(const fs::path &shp)
{
    for (const fs::path &companion : companion_paths(shp)) {
        std::error_code ec;
        if (!fs::exists(companion, ec)) {
            if (ec)
                return;
            continue;
        }
        if (!fs::remove(companion, ec) || ec)
            return; // stop deleting for this file, without a word
    }
}

std::size_t count_files(const fs::path &dir)
{
    if (!fs::is_directory(dir))
        return 1;
    std::size_t n = 0;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory())
            ++n;
    return n;
}

// Empties the split folder for a new run. What an earlier run left there goes
// to the system's trash as one folder, so that its maps can be brought back;
// only where there is no trash to be had is it deleted, and the log says why.
void clear_split_folder(RunContext &ctx)
{
    const fs::path &dir = ctx.paths.split_dir;
    if (fs::exists(dir) && !(fs::is_directory(dir) && fs::is_empty(dir))) {
        const std::size_t files = count_files(dir);
        const QString path = QString::fromStdString(path_to_utf8(fs::absolute(dir)));
        // Qt's move puts files/ and info/ into the current folder when the
        // home trash is missing: the trash is made first, or not used at all.
        std::string why = "휴지통으로 옮기지 못했습니다";
        if (prepare_trash(why) && QFile::moveToTrash(path)) {
            ctx.log("🗑️ 이전 분할 결과 " + std::to_string(files)
                        + "개 파일을 휴지통으로 옮겼습니다.",
                    LogTag::Info);
        } else {
            fs::remove_all(dir);
            ctx.log("🗑️ 이전 분할 결과 " + std::to_string(files)
                        + "개 파일을 지웠습니다 (휴지통을 쓸 수 없습니다: " + why + ").",
                    LogTag::Warn);
        }
    }
    fs::create_directories(dir);
}

// Group value of every row as a new last column, and the distinct values in
// order of first appearance; row_group[r] is the index of row r's value.
struct Groups
{
    std::vector<std::string> values;
    std::vector<std::size_t> row_group;
};

Groups add_group_column(FeatureTable &table, std::size_t col, std::optional<std::size_t> prefix)
{
    Groups g;
    g.row_group.resize(table.row_count());
    std::unordered_map<std::string, std::size_t> index;
    table.columns.push_back(kGroupColumn);
    table.rows.add_column();
    const std::size_t group_col = table.rows.width() - 1;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        std::string value = group_value(split_value_text(table.rows.at(r, col)), prefix);
        table.rows.set(r, group_col, value);
        auto [it, inserted] = index.emplace(std::move(value), g.values.size());
        if (inserted)
            g.values.push_back(it->first);
        g.row_group[r] = it->second;
    }
    return g;
}

// The rows of one group as reading its split file would give them for a
// conversion: the name column alone (when the table has it), the geometries
// taken over from `table` as the file holds them, the table's CRS.
FeatureTable group_table(FeatureTable &table, const std::vector<std::size_t> &rows,
                         const std::string &name_column)
{
    FeatureTable group;
    group.crs = table.crs;
    const std::size_t none = table.columns.size();
    const std::size_t col
        = name_column.empty() ? none : table.column_index(name_column).value_or(none);
    if (col != none) {
        group.columns.push_back(table.columns[col]);
        if (col < table.column_types.size())
            group.column_types.push_back(table.column_types[col]);
    }
    group.rows.reserve(rows.size());
    group.geoms.reserve(rows.size());
    std::vector<Value> values(col != none ? 1 : 0);
    for (const std::size_t r : rows) {
        if (col != none)
            values[0] = table.rows.value(r, col);
        group.rows.push_back(values);
        // Each row belongs to one group alone: its geometry moves over.
        group.geoms.push_back(as_split_file_holds(std::move(table.geoms[r])));
    }
    return group;
}

// Rows a read would skip for want of a geometry: none, or an empty one.
std::size_t rows_without_geometry(const FeatureTable &table, const std::vector<std::size_t> &rows)
{
    std::size_t n = 0;
    for (const std::size_t r : rows) {
        if (table.geoms[r].is_empty())
            ++n;
    }
    return n;
}

// One group of a split file: the split shapefile written, then the group
// converted from the rows in memory, its own work on `threads` threads.
// Gives true when its map was made. `regions` names the group; its split
// file and map are named `name` (its region's own name, or a distinct one
// when an earlier file of the run had rows of the same region: `renamed`
// then says so).
bool convert_group(const RunPlan &plan, RunContext &w, const MapBuilder &builder,
                   const fs::path &input, FeatureTable &table, Encoding enc,
                   const std::string &name_column, const std::string &code,
                   const RegionTable &regions, const std::vector<std::size_t> &rows,
                   unsigned threads, const SettledName &name)
{
    if (name.renamed)
        w.log(*name.renamed, LogTag::Warn);
    const std::string region_name = regions.get_korean_name(code);
    const std::string file_name = *name.forced + ".shp";
    const fs::path split_path = w.paths.split_dir / path_from_utf8(file_name);
    // A split file that cannot be written fails its group alone: the other groups go on.
    const bool written = logging_failure(w, FailureScope::Run, [&] {
        std::vector<fs::path> parts = companion_paths(split_path);
        parts.insert(parts.begin(), split_path);
        UnfinishedFiles unfinished(std::move(parts), &w.removed_files);
        write_shapefile(split_path, table, rows, enc, w.geos,
                        [&w](std::size_t, std::size_t) { w.check_stop(); });
        unfinished.finished();
    });
    if (!written) {
        w.log("      ❌ 실패: " + file_name, LogTag::Error);
        return false;
    }

    w.host.set_status("변환: " + region_name);
    const FileJob job {split_path, w.paths.split_dir, std::nullopt, &builder,
                       threads,    name_column,       input};
    const std::size_t without_geometry = rows_without_geometry(table, rows);
    std::optional<FeatureTable> group;
    logging_failure(w, FailureScope::File, [&] { group = group_table(table, rows, name_column); });
    if (group && process_table(w, plan, job, std::move(*group), without_geometry)) {
        delete_companions(split_path);
        return true;
    }
    w.log("      ❌ 실패: " + file_name, LogTag::Error);
    return false;
}

// The region table that names the maps of a file's groups: the file's codes
// may be of another system than the 법정동 codes, which the log then says.
RegionTable naming_table(RunContext &ctx, const std::vector<std::string> &codes)
{
    std::vector<std::string> present;
    std::copy_if(codes.begin(), codes.end(), std::back_inserter(present),
                 [](const std::string &c) { return c != kMissingMarker; });
    const RegionCodeFit fit = fit_region_codes(present, ctx.regions);
    if (const auto line = region_codes_line(fit))
        ctx.log(line->first, line->second);
    RegionTable regions = ctx.regions;
    regions.codes = fit.naming();
    return regions;
}

// An input file read whole for its groups, with its lines logged. A column
// to split by or to name by that the file lacks fails it at once.
FeatureTable read_split_input(const RunPlan &plan, RunContext &ctx, const fs::path &input,
                              const std::string &split_column, const std::string &name_column,
                              Encoding &enc)
{
    log_source_of(ctx, plan, input, name_column, &split_column);
    // "Auto" is settled by the reader; the split files are written in what it found.
    ReadOptions opts;
    opts.required_columns.push_back(split_column);
    if (!name_column.empty())
        opts.required_columns.push_back(name_column);
    opts.encoding = plan.encoding;
    opts.crs = plan.target_crs;
    opts.between_rows = [&ctx](std::size_t, std::size_t) { ctx.check_stop(); };
    opts.threads = static_cast<unsigned>(plan.jobs); // nothing else runs yet
    ReadReport report;
    FeatureTable table = read_shapefile(input, opts, ctx.geos, &report);
    enc = report.encoding;
    ctx.check_stop();
    // The split files hold closed rings, each turned as its nesting says:
    // this is the only place to say so.
    if (const auto warning = read_warning_line(report, false))
        ctx.log(*warning, LogTag::Warn);
    return table;
}

// Converts one input file's groups, side by side. Failures other than a
// group's own throw.
void split_one_file(const RunPlan &plan, RunContext &ctx, const MapBuilder &builder,
                    RunOutcome &outcome, const fs::path &file, OutputNames &names)
{
    const fs::path input = plan.folder / file;
    const std::string &split_column = plan.split_column_for(file);
    const std::string &name_column = plan.name_column_for(file);
    Encoding enc = Encoding::Utf8;
    FeatureTable table = read_split_input(plan, ctx, input, split_column, name_column, enc);

    const std::optional<std::size_t> col = table.column_index(split_column);
    if (!col)
        throw std::logic_error("내부 오류: 읽은 표에 분할 기준 '" + split_column
                               + "'이(가) 없습니다");

    const Groups groups = add_group_column(table, *col, plan.split->prefix);
    ctx.log("   -> " + std::to_string(groups.values.size()) + "개 구역 분할...", LogTag::Info);

    // The groups with a code, in order of first appearance, with their rows.
    std::vector<std::string> codes;
    std::vector<std::size_t> group_item(groups.values.size(), groups.values.size());
    for (std::size_t g = 0; g < groups.values.size(); ++g) {
        std::string code = trim_table_space(groups.values[g]);
        if (code.empty())
            continue;
        group_item[g] = codes.size();
        codes.push_back(std::move(code));
    }
    const RegionTable regions = naming_table(ctx, codes);
    std::vector<std::vector<std::size_t>> rows(codes.size());
    for (std::size_t r = 0; r < groups.row_group.size(); ++r)
        if (const std::size_t item = group_item[groups.row_group[r]]; item < codes.size())
            rows[item].push_back(r);

    // Every group's name, in list order: a region an earlier file of the run
    // had rows of gets a name of its own instead of overwriting that map.
    std::vector<SettledName> settled(codes.size());
    for (std::size_t g = 0; g < codes.size(); ++g) {
        const std::string base = split_base_name(codes[g], regions);
        settled[g].forced = base;
        if (const auto distinct = names.claim(input, base)) {
            settled[g].renamed = name_taken_line(base, path_to_utf8(input.filename()), *distinct);
            settled[g].forced = distinct;
        }
    }

    // One slot per group, each written by the worker that converts it.
    std::vector<char> made(codes.size(), 0);
    const unsigned threads = threads_within_item(plan.jobs, static_cast<int>(codes.size()));
    const auto ends
        = run_items(ctx, plan.jobs, static_cast<int>(codes.size()), ctx.progress.item_begin(),
                    ctx.progress.item_end(), [&](int i, RunContext &w) {
                        const auto at = static_cast<std::size_t>(i);
                        made[at] = convert_group(plan, w, builder, input, table, enc, name_column,
                                                 codes[at], regions, rows[at], threads, settled[at])
                            ? 1
                            : 0;
                        w.progress.within_item(1.0);
                    });
    const BatchTally tally = tally_batch(ends, made);
    outcome.converted += tally.converted;
    outcome.failed += tally.failed;
    if (tally.cut_short) {
        // A stop that came between the groups ends the next one as its split
        // file is begun.
        outcome.stopped_maps += std::max(tally.stopped, 1);
        throw RunStopped {};
    }
}
} // namespace

Shape as_split_file_holds(Shape g)
{
    if (g.is_empty())
        return {};
    if (g.type() != GEOS_POLYGON && g.type() != GEOS_MULTIPOLYGON)
        return g;
    rewind(g);
    return g;
}

std::string split_value_text(ValueRef v)
{
    return std::holds_alternative<std::monostate>(v) ? kMissingMarker : value_text(v);
}

std::string group_value(std::string_view text, std::optional<std::size_t> prefix)
{
    if (!prefix)
        return std::string(text);
    std::size_t i = 0;
    for (std::size_t n = 0; n < *prefix && i < text.size(); ++n)
        next_code_point(text, i);
    return std::string(text.substr(0, i));
}

bool is_inside_split_dir(const fs::path &dir, const fs::path &split_dir)
{
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(split_dir, ec), ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty())
            continue; // trailing separator
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

fs::path split_lock_file(const fs::path &split_dir)
{
    return fs::path(split_dir) += ".lock";
}

void run_split_mode(const RunPlan &plan, RunContext &ctx, const MapBuilder &builder,
                    RunOutcome &outcome)
{
    ctx.log("✂️ 자동 분할 시작...", LogTag::Warn);

    const fs::path &dir = plan.folder;
    if (is_inside_split_dir(dir, ctx.paths.split_dir)) {
        // Emptying the split folder would delete the input files themselves.
        ctx.log("❌ 작업 폴더가 분할 결과 폴더('" + path_to_utf8(ctx.paths.split_dir)
                    + "') 안에 있어 자동 분할을 할 수 없습니다. 다른 폴더를 선택하세요.",
                LogTag::Error);
        outcome.aborted = true;
        return;
    }

    // Before anything in the split folder is touched: another split run
    // would have its files emptied away or mixed with this run's.
    const FolderLock lock(split_lock_file(ctx.paths.split_dir));
    if (!lock.held()) {
        const std::string folder = "분할 결과 폴더('" + path_to_utf8(ctx.paths.split_dir) + "')";
        ctx.log(lock.held_elsewhere()
                    ? "❌ 다른 작업이 지금 자동 분할로 " + folder
                        + "를 쓰고 있어 자동 분할을 시작하지 않습니다. 그 작업이 끝난 뒤 다시 "
                          "실행하세요."
                    : "❌ " + folder + "를 잠글 수 없어 자동 분할을 시작하지 않습니다 (잠금 파일 '"
                        + path_to_utf8(lock.file())
                        + "'을(를) 만들 수 없음). 그 폴더에 쓸 수 있는지 확인하세요.",
                LogTag::Error);
        outcome.aborted = true;
        return;
    }

    std::error_code ec;
    if (fs::is_directory(ctx.paths.split_dir, ec))
        remove_leftover_work_files(ctx.paths.split_dir, ctx);
    clear_split_folder(ctx);
    ctx.host.set_result_folder(ctx.paths.split_dir);

    const int file_count = static_cast<int>(plan.files.size());
    OutputNames names; // of every file's groups
    for (int i = 0; i < file_count; ++i) {
        ctx.check_stop();
        ctx.progress.enter_item(i, file_count);
        const fs::path &file = plan.files[static_cast<std::size_t>(i)];
        const std::string name = path_to_utf8(file);
        ctx.log("[" + std::to_string(i + 1) + "/" + std::to_string(file_count) + "] '" + name
                    + "'...",
                LogTag::Info);
        if (!logging_failure(ctx, FailureScope::Run,
                             [&] { split_one_file(plan, ctx, builder, outcome, file, names); }))
            ++outcome.failed;
        ctx.progress.within_item(1.0);
    }

    if (outcome.converted > 0)
        write_theme_beside_maps(ctx.paths.split_dir, ctx.log_fn());
    ctx.log(summary_line(outcome), LogTag::Info);
    const std::string where = path_to_utf8(fs::absolute(ctx.paths.split_dir));
    if (every_map_made(outcome)) {
        ctx.log("\n🎉 완료! '" + where + "' 확인.", LogTag::Info);
        ctx.host.show_end_box({"완료", "작업 완료!", false, ctx.paths.split_dir});
        return;
    }
    // Not a word of "done" when maps are missing.
    ctx.log("\n" + failures_line(outcome) + " 결과 폴더: '" + where + "'", LogTag::Error);
    const int total = outcome.converted + outcome.failed;
    ctx.host.show_end_box({"작업 끝 (실패 있음)",
                           "지도 " + std::to_string(total) + "개 중 "
                               + std::to_string(outcome.converted) + "개 성공, "
                               + std::to_string(outcome.failed)
                               + "개 실패.\n로그에서 실패 이유를 확인하세요.",
                           true, ctx.paths.split_dir});
}

} // namespace vellaro
