#include "SingleFile.h"

#include "FeatureTable.h"
#include "Geometry.h"
#include "MapBuild.h"
#include "OsmWriter.h"

#include <exception>

namespace vellaro {

namespace {

constexpr double kSimplifyTolerance = 0.00001;

} // namespace

Encoding choose_encoding(const fs::path &shp, const std::string &enc_opt)
{
    if (enc_opt != "Auto") {
        if (const auto enc = parse_encoding(enc_opt))
            return *enc;
        throw DecodeError("unknown encoding: " + enc_opt);
    }
    try {
        read_shapefile(shp, ReadOptions {Encoding::Utf8, true, std::vector<std::string> {}},
                       GeosContext::thread_local_instance());
        return Encoding::Utf8;
    } catch (...) {
        return Encoding::Cp949;
    }
}

std::string output_base_name(const fs::path &shp_path,
                             const std::optional<std::string> &forced_name)
{
    if (forced_name && !forced_name->empty())
        return *forced_name;
    // The last extension runs from the last dot on; a leading dot starts none.
    std::string name = path_to_utf8(shp_path.filename());
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.find_first_not_of('.') < dot)
        name.resize(dot);
    return name;
}

std::optional<MapBuildInputs>
export_osm_for_shapefile(const LogFn &log, const fs::path &shp_path, const fs::path &output_dir,
                         const fs::path &run_mapping, const std::string &enc_opt,
                         const std::string &sel_name, const std::optional<std::string> &crs_code,
                         const TagPair &line_style, const TagPair &point_style,
                         const std::optional<std::string> &forced_name, PartSink *also)
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    const ProjContext &proj = ProjContext::thread_local_instance();

    const std::string base_name = output_base_name(shp_path, forced_name);
    const MapBuildInputs build = MapBuildInputs::in_folder(output_dir, base_name, run_mapping);

    const Encoding enc = choose_encoding(shp_path, enc_opt);
    log("🔍 로딩: " + base_name, LogTag::Info);

    // Only the name column's values reach the output; every other column is
    // still decoded (and checked) while reading.
    ReadOptions opts {enc, false, std::vector<std::string> {}};
    if (!sel_name.empty())
        opts.keep_columns->push_back(sel_name);
    FeatureTable table = read_shapefile(shp_path, opts, geos);

    log("   📉 단순화 (Simplify 0.00001)...", LogTag::Info);
    simplify_table(table, kSimplifyTolerance, geos);

    if (crs_code) {
        table.crs = *crs_code;
        transform_table_to_wgs84(table, geos, proj);
    } else if (table.crs && crs_text_form(*table.crs, proj) != "EPSG:4326") {
        transform_table_to_wgs84(table, geos, proj);
    }

    if (table.row_count() == 0)
        return std::nullopt;

    write_osm(table, build.merged_osm_path, sel_name, line_style, point_style, log, geos, also);
    return build;
}

bool process_single_file(const AppPaths &paths, const LogFn &log, const fs::path &shp_path,
                         const fs::path &output_dir, const fs::path &run_mapping,
                         const std::string &enc_opt, const std::string & /*sel_tag*/,
                         const std::string &sel_name, const std::optional<std::string> &crs_code,
                         const TagPair &line_style, const TagPair &point_style,
                         const std::optional<std::string> &forced_name, MapEngine engine)
{
    try {
        if (engine == MapEngine::Native) {
            // The parts are collected while the OSM file is written; the
            // table is let go before the map is built.
            MapInputBuilder parts(line_style, point_style);
            const std::optional<MapBuildInputs> build = export_osm_for_shapefile(
                log, shp_path, output_dir, run_mapping, enc_opt, sel_name, crs_code, line_style,
                point_style, forced_name, &parts);
            return build && build_map_native(*build, parts.input(), log);
        }
        // The table is let go before Java starts.
        const std::optional<MapBuildInputs> build
            = export_osm_for_shapefile(log, shp_path, output_dir, run_mapping, enc_opt, sel_name,
                                       crs_code, line_style, point_style, forced_name);
        if (!build)
            return false;
        return build_map(*build, paths, log);
    } catch (const std::exception &e) {
        log(std::string("❌ 내부 오류: ") + e.what(), LogTag::Error);
    } catch (...) {
        log("❌ 내부 오류: unknown error", LogTag::Error);
    }
    return false;
}

} // namespace vellaro
