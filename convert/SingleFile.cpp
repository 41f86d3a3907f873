// Conversion of one shapefile: reading, geometry steps, parts and the map build.
#include "SingleFile.h"

#include "Failure.h"
#include "FeatureTable.h"
#include "Geometry.h"
#include "InputFile.h"
#include "MapParts.h"
#include "Memory.h"
#include "OsmWriter.h"
#include "ProjHandles.h"
#include "UnfinishedFiles.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <system_error>

namespace vellaro {

namespace {

constexpr double kSimplifyTolerance = 0.00001;

// Rows from which a table's memory is worth handing back between the steps.
constexpr std::size_t kLargeTable = 200000;

// Parts of a file's share of the progress bar that its steps have filled.
constexpr double kLoadDone = 0.1;
constexpr double kReadDone = 0.2;
constexpr double kOsmDone = 0.4;

// Between the rows of a step that fills [from, to] of the file's share of
// the bar: a stop asked for ends the step, and the bar shows how far it is.
RowHook step_hook(RunContext &ctx, double from, double to)
{
    return [&ctx, from, to](std::size_t done, std::size_t total) {
        if (total > 0)
            ctx.progress.within_item(from + (to - from) * double(done) / double(total));
        ctx.check_stop();
    };
}

// Counts the ways it hands on.
class WayCount final : public PartSink
{
public:
    explicit WayCount(PartSink &sink)
        : sink_(sink)
    {
    }
    void ring(const double *xy, std::size_t n) override
    {
        ++ways;
        sink_.ring(xy, n);
    }
    void label(double x, double y, const std::string &name) override { sink_.label(x, y, name); }
    void row_done() override { sink_.row_done(); }

    std::size_t ways = 0;

private:
    PartSink &sink_;
};

// Removes an OSM file that the run does not keep once the build that read it
// is over, whatever its outcome.
class OsmFileRemoval
{
public:
    OsmFileRemoval(RunContext &ctx, fs::path osm)
        : ctx_(ctx)
        , osm_(std::move(osm))
    {
    }
    OsmFileRemoval(const OsmFileRemoval &) = delete;
    OsmFileRemoval &operator=(const OsmFileRemoval &) = delete;
    ~OsmFileRemoval()
    {
        std::error_code ec;
        if (!fs::exists(osm_, ec))
            return;
        fs::remove(osm_, ec);
        if (ec)
            ctx_.log("   ⚠️ OSM 파일을 지울 수 없습니다: " + path_to_utf8(osm_)
                         + ". 필요 없으면 직접 지우세요. (" + ec.message() + ")",
                     LogTag::Warn);
        else
            ctx_.log("   🗑️ 지도를 만든 OSM 파일은 남기지 않아 지웠습니다: "
                         + path_to_utf8(osm_.filename()),
                     LogTag::Info);
    }

private:
    RunContext &ctx_;
    fs::path osm_;
};

// A file without a .prj is taken to be in degrees; coordinates beyond any
// longitude or latitude are metres of some projection the user must name.
void refuse_metres_without_prj(const fs::path &shp, const FeatureTable &table)
{
    const std::optional<Bounds> b = table.total_bounds();
    if (!b
        || (std::abs(b->minx) <= 180 && std::abs(b->maxx) <= 180 && std::abs(b->miny) <= 90
            && std::abs(b->maxy) <= 90))
        return;
    const auto whole = [](double v) { return std::to_string(std::llround(v)); };
    throw ProjError("'" + path_to_utf8(shp.filename()) + "'에 좌표계 파일(.prj)이 없고, 좌표(x "
                    + whole(b->minx) + "~" + whole(b->maxx) + ", y " + whole(b->miny) + "~"
                    + whole(b->maxy)
                    + ")가 경위도가 아니라 미터 단위로 보입니다. '좌표계'에서 데이터의 좌표계(예: "
                      "EPSG:5186)를 고르거나 .prj 파일을 .shp 옆에 두세요.");
}

} // namespace

std::optional<std::string> read_warning_line(const ReadReport &report, bool rows_without_geometry,
                                             std::size_t names_cut)
{
    std::vector<std::string> parts;
    if (rows_without_geometry && report.rows_without_geometry > 0)
        parts.push_back("도형이 없는 행 " + std::to_string(report.rows_without_geometry)
                        + "개는 건너뜁니다 (도형이 비었거나 점/부분이 없음)");
    if (report.rings_closed > 0)
        parts.push_back("처음과 끝 점이 다른 고리 " + std::to_string(report.rings_closed)
                        + "개는 닫아서 씁니다 (원본 자료를 확인하세요)");
    if (report.rings_without_area > 0)
        parts.push_back("넓이가 없는 고리(점이 한 줄로 놓인 고리) "
                        + std::to_string(report.rings_without_area)
                        + "개는 빼고, 남은 것이 없는 행은 이름 점만 씁니다");
    if (report.rings_turned > 0)
        parts.push_back("도는 방향이 거꾸로인 고리 " + std::to_string(report.rings_turned)
                        + "개는 어느 고리 안에 드는지로 바깥 고리와 구멍을 가렸습니다 (원본 자료를 "
                          "확인하세요)");
    if (names_cut > 0)
        parts.push_back("이름이 15자를 넘는 행 " + std::to_string(names_cut)
                        + "개는 이름의 앞 15자만 씁니다");
    if (parts.empty())
        return std::nullopt;
    std::string line = "   ⚠️ ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        line += (i ? "; " : "") + parts[i];
    return line + ".";
}

const std::string &name_column_of(const RunPlan &plan, const FileJob &job)
{
    return job.name_column ? *job.name_column : plan.name_column;
}

void log_source_of(RunContext &ctx, const RunPlan &plan, const fs::path &shp,
                   const std::string &name_column, const std::string *split_column)
{
    if (const std::optional<ZipMember> m = zip_member_of(shp))
        ctx.log("   📦 '" + path_to_utf8(m->zip.filename()) + "' 안의 '" + m->member + "'",
                LogTag::Info);
    // Where the folder's files differ, each says what it takes.
    if (plan.name_columns.empty() && plan.split_columns.empty())
        return;
    std::string line
        = "   🏷️ Name 컬럼: " + (name_column.empty() ? "없음" : "'" + name_column + "'");
    if (split_column)
        line += ", 분할 기준: '" + *split_column + "'";
    ctx.log(line, LogTag::Info);
}

FeatureTable read_for_conversion(RunContext &ctx, const RunPlan &plan, const FileJob &job)
{
    ctx.log("🔍 로딩: " + output_base_name(job.shp_path, job.forced_name), LogTag::Info);
    const std::string &name_column = name_column_of(plan, job);
    log_source_of(ctx, plan, job.shp_path, name_column, nullptr);

    // Only the name column's values reach the output; every other column is
    // still decoded (and checked) while reading. A name column the file
    // lacks fails it: its map would have no lot numbers.
    ReadOptions opts;
    opts.encoding = plan.encoding;
    opts.keep_columns.emplace();
    if (!name_column.empty()) {
        opts.keep_columns->push_back(name_column);
        opts.required_columns.push_back(name_column);
    }
    opts.crs = plan.target_crs;
    opts.between_rows = step_hook(ctx, 0.0, kLoadDone);
    opts.threads = job.threads;
    ReadReport report;
    FeatureTable table = read_shapefile(job.shp_path, opts, ctx.geos, &report);
    if (const auto warning = read_warning_line(report, true, names_cut(table, name_column)))
        ctx.log(*warning, LogTag::Warn);
    ctx.check_stop();
    return table;
}

MapTarget target_of(const FileJob &job)
{
    MapTarget target
        = MapTarget::in_folder(job.output_dir, output_base_name(job.shp_path, job.forced_name));
    target.source.file_name
        = path_to_utf8((job.source_file.empty() ? job.shp_path : job.source_file).filename());
    return target;
}

std::optional<PreparedTable> prepare_table(RunContext &ctx, const RunPlan &plan, const FileJob &job,
                                           FeatureTable table)
{
    ctx.log("   📉 단순화 (Simplify 0.00001)...", LogTag::Info);
    const double halfway = (kLoadDone + kReadDone) / 2;
    simplify_table(table, kSimplifyTolerance, step_hook(ctx, kLoadDone, halfway), job.threads);

    std::string source_crs;
    if (plan.target_crs) {
        table.crs = *plan.target_crs;
        source_crs = *plan.target_crs;
        transform_table_to_wgs84(table, ctx.proj, step_hook(ctx, halfway, kReadDone), job.threads);
    } else if (table.crs) {
        source_crs = crs_text_form(*table.crs, ctx.proj);
        if (source_crs != "EPSG:4326")
            transform_table_to_wgs84(table, ctx.proj, step_hook(ctx, halfway, kReadDone),
                                     job.threads);
    }
    ctx.check_stop();
    ctx.progress.within_item(kReadDone);

    if (table.row_count() == 0)
        return std::nullopt;
    if (!plan.target_crs && !table.crs)
        refuse_metres_without_prj(job.shp_path, table);
    const AreaCount area = count_in_map_area(table, ctx.geos);
    return PreparedTable {std::move(table), area, std::move(source_crs)};
}

void write_parts(RunContext &ctx, const RunPlan &plan, const FileJob &job, const PreparedTable &in,
                 const fs::path &osm_path, bool osm_file, PartSink *parts)
{
    const FeatureTable &table = in.table;
    if (parts) {
        std::size_t points = 0;
        for (const Shape &g : table.geoms)
            g.for_each_run([&points](const double *, std::size_t n, int) { points += n; });
        parts->expect(table.row_count(), points);
    }
    const RowHook hook = step_hook(ctx, kReadDone, kOsmDone);
    if (!osm_file && parts) {
        // The parts as they are; no OSM text at all.
        WayCount counted(*parts);
        walk_parts(table, name_column_of(plan, job), ctx.geos, counted, hook, job.threads);
        ctx.log("   🧩 도형 준비 완료: " + std::to_string(counted.ways)
                    + "개 (OSM 파일 없이)",
                LogTag::Info);
    } else {
        // A file the writer does not finish (a full disk, a stop) is removed.
        UnfinishedFiles unfinished({osm_path}, &ctx.removed_files);
        write_osm(table, osm_path,
                  {.name_column = name_column_of(plan, job),
                   .line_style = plan.line_style,
                   .point_style = plan.point_style,
                   .also = parts,
                   .between_rows = hook,
                   .threads = job.threads},
                  ctx.log_fn(), ctx.geos);
        unfinished.finished();
    }
    ctx.check_stop();
    ctx.progress.within_item(kOsmDone);
}

std::optional<MapTarget> export_osm_for_shapefile(RunContext &ctx, const RunPlan &plan,
                                                  const FileJob &job)
{
    std::optional<PreparedTable> prepared
        = prepare_table(ctx, plan, job, read_for_conversion(ctx, plan, job));
    if (!prepared)
        return std::nullopt;
    const MapTarget target = target_of(job);
    write_parts(ctx, plan, job, *prepared, target.osm, true, nullptr);
    return target;
}

namespace {

// A map with no outline and no lot number is no map (label points without a
// name draw nothing), and one without a lot number only when no name column
// was chosen: said before it is built.
bool judge_parts(const mapwriter::MapInput &parts, const std::string &name_column, std::size_t rows,
                 RunContext &ctx)
{
    const bool named
        = std::any_of(parts.pois.begin(), parts.pois.end(),
                      [](const mapwriter::MapInput::Poi &p) { return !p.name.empty(); });
    if (parts.way_count() == 0 && !named) {
        ctx.log("❌ 지도에 넣을 필지 경계가 없습니다 (도형 " + std::to_string(rows)
                    + "개에서 경계가 하나도 나오지 않았습니다). 원본 자료를 확인하세요.",
                LogTag::Error);
        return false;
    }
    if (!name_column.empty() && !named) {
        ctx.log("❌ Name 컬럼 '" + name_column
                    + "'에 값이 하나도 없어 지번 없는 지도가 됩니다. 지번이 든 컬럼을 고르거나, "
                      "지번 없이 만들려면 Name 컬럼을 '없음'으로 두세요.",
                LogTag::Error);
        return false;
    }
    return true;
}

// read → prepare → the parts into their sinks → the map by the run's
// builder → the verdict.
bool convert_file(RunContext &ctx, const RunPlan &plan, const FileJob &job,
                  const std::function<FeatureTable()> &table_of_job)
{
    const MapBuilder &builder = *job.builder;
    MapTarget target = target_of(job);
    std::optional<PreparedTable> prepared = prepare_table(ctx, plan, job, table_of_job());
    if (!prepared)
        return false;
    target.source.crs = prepared->source_crs;
    // Nothing of the data in the map's area: the map would be empty.
    if (!judge_map_area(prepared->area, plan.target_crs, ctx.log_fn()))
        return false;
    // The table is let go before the map build starts; its parts are
    // collected on the way: the builder makes the map from them (or from
    // the OSM file), and the verdict compares the map with them.
    MapInputBuilder parts(plan.line_style, plan.point_style);
    const bool osm_file = plan.keep_osm || builder.reads_osm_file();
    // The OSM file and the map are made under work names; what an earlier
    // run left stays untouched until the new map is verified. Whatever of
    // the work files is left when this ends (a failure, a stop, the end of
    // the program) is removed and named.
    const UnfinishedFiles work({target.map_work, target.osm_work}, &ctx.removed_files);
    write_parts(ctx, plan, job, *prepared, target.osm_work, osm_file, &parts);
    if (!judge_parts(parts.input(), name_column_of(plan, job), prepared->table.row_count(), ctx))
        return false;
    const std::size_t shapes = prepared->area.shapes;
    prepared.reset();
    // A large table's memory goes back before the map takes its own; for a
    // small one (a region of a split run) handing it back costs more than it saves.
    if (shapes >= kLargeTable)
        release_free_memory();
    std::optional<OsmFileRemoval> removal;
    if (osm_file && !plan.keep_osm)
        removal.emplace(ctx, target.osm_work);
    if (!judge_built_map(builder.build(target, parts.input(), ctx, kOsmDone, job.threads),
                         &parts.input(), &builder.rules(), ctx))
        return false;
    // The map is in place; the OSM file it was made from follows it.
    if (plan.keep_osm && !put_in_place(target.osm_work, target.osm, ctx))
        ctx.log_removed_files();
    return true;
}

// The conversion of one file, with its failures logged here.
bool convert_logging_failures(RunContext &ctx, const RunPlan &plan, const FileJob &job,
                              const std::function<FeatureTable()> &table_of_job)
{
    bool ok = false;
    logging_failure(ctx, FailureScope::File,
                    [&] { ok = convert_file(ctx, plan, job, table_of_job); });
    if (!ok)
        ctx.log_removed_files();
    return ok;
}

} // namespace

bool process_single_file(RunContext &ctx, const RunPlan &plan, const FileJob &job)
{
    return convert_logging_failures(ctx, plan, job,
                                    [&] { return read_for_conversion(ctx, plan, job); });
}

bool process_table(RunContext &ctx, const RunPlan &plan, const FileJob &job, FeatureTable table,
                   std::size_t rows_without_geometry)
{
    return convert_logging_failures(ctx, plan, job, [&] {
        // Said as a read of job.shp_path says it.
        ctx.log("🔍 로딩: " + output_base_name(job.shp_path, job.forced_name), LogTag::Info);
        ReadReport report;
        report.rows_without_geometry = rows_without_geometry;
        if (const auto warning
            = read_warning_line(report, true, names_cut(table, name_column_of(plan, job))))
            ctx.log(*warning, LogTag::Warn);
        ctx.progress.within_item(kLoadDone);
        ctx.check_stop();
        return std::move(table);
    });
}

} // namespace vellaro
