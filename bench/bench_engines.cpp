// One large cadastral file converted end to end, stage by stage, with the
// built-in map engine and (optionally) with Osmosis from the same OSM file.
//
//   bench_engines [parcels] [native|both] [folder]
//
// Prints the time of each stage, the peak resident memory of this process
// during the built-in map build and over the whole run, and for Osmosis the
// peak of the Java process (polled from /proc). The read-back check that
// every map build ends with is timed on its own beside the writer alone.
// With `both`, the two maps are compared tile by tile: the same points and
// outlines in the same order. The shapefile itself is made first and not
// counted. Without a folder the files go to a temporary folder removed at
// the end.

#include "BenchSupport.h"
#include "BuiltinMap.h"
#include "FeatureTable.h"
#include "Fixtures.h"
#include "Geometry.h"
#include "MapParts.h"
#include "MapReader.h"
#include "MapVerify.h"
#include "OsmWriter.h"
#include "OsmosisMap.h"
#include "RegionTable.h"
#include "RunContext.h"
#include "TagMapping.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

using namespace vellaro;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double mb(std::uintmax_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

const LogFn kQuiet = [](const std::string &, LogTag) {};

// CPU seconds (user and system) this process has used so far.
double cpu_seconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wall and CPU time of each stage (CPU time tells the work when other
// programs share the machine).
struct Stage
{
    Clock::time_point start = Clock::now();
    double cpu = cpu_seconds();
    void done(const char *what)
    {
        const double now = cpu_seconds();
        std::printf("  %-28s %7.2f s wall %7.2f s CPU\n", what, seconds_since(start), now - cpu);
        start = Clock::now();
        cpu = now;
    }
};

// The writer alone and the read-back check alone, on the same parts: the
// fastest of a few runs of each (the machine may be shared), and their ratio.
void time_writer_and_check(const fs::path &dir, const mapwriter::MapInput &input,
                           const mapwriter::TagRules &rules)
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    const fs::path map = dir / "parcels-timing.map";
    double write_wall = 1e9, write_cpu = 1e9, read_wall = 1e9, read_cpu = 1e9;
    mapwriter::MapStats stats;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        const double cpu0 = cpu_seconds();
        stats = mapwriter::write_map(map, input, rules, {}, geos);
        write_wall = std::min(write_wall, seconds_since(t0));
        write_cpu = std::min(write_cpu, cpu_seconds() - cpu0);
    }
    const mapwriter::MapExpectation expected {&input, &rules, &stats.tile_tally, true};
    mapwriter::MapCheck check;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        const double cpu0 = cpu_seconds();
        check = mapwriter::check_map(map, &expected);
        read_wall = std::min(read_wall, seconds_since(t0));
        read_cpu = std::min(read_cpu, cpu_seconds() - cpu0);
    }
    std::printf("  %-28s %7.1f ms wall %7.1f ms CPU (fastest of 3)\n", "built-in writer alone",
                write_wall * 1e3, write_cpu * 1e3);
    std::printf("  %-28s %7.1f ms wall %7.1f ms CPU (fastest of 5; %s: %zu tiles, %zu points, "
                "%zu outline records)\n",
                "read-back check", read_wall * 1e3, read_cpu * 1e3,
                check.ok() ? "whole" : "NOT WHOLE", check.tiles, check.pois, check.ways);
    std::printf("  read-back / writer: %.1f %% of the wall time, %.1f %% of the CPU time\n",
                100.0 * read_wall / write_wall, 100.0 * read_cpu / write_cpu);
    fs::remove(map);
}

// Read, simplify, reproject, OSM file with the engine's input collected on
// the way, then the built-in map build. Returns the map build's inputs.
MapBuildInputs run_native(const fs::path &dir, const fs::path &shp, const fs::path &mapping,
                          const mapwriter::TagRules &rules, MapInputBuilder &parts)
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    MapBuildInputs in = MapBuildInputs::in_folder(dir, "parcels", mapping);
    const MapTarget native = MapTarget::in_folder(dir, "parcels-native");
    bench::reset_self_peak();
    const auto t0 = Clock::now();
    const double cpu0 = cpu_seconds();
    Stage stage;
    {
        FeatureTable table = read_shapefile(
            shp,
            ReadOptions {Encoding::Cp949, false, std::vector<std::string> {"JIBUN"}, std::nullopt},
            geos);
        stage.done("read shapefile");
        simplify_table(table, 0.00001);
        stage.done("simplify");
        transform_table_to_wgs84(table, ProjContext::thread_local_instance());
        stage.done("reproject");
        write_osm(table, in.merged_osm_path,
                  {.name_column = "JIBUN",
                   .line_style = {"highway", "path"},
                   .point_style = {"place", "locality"},
                   .also = &parts},
                  kQuiet, geos);
        stage.done("OSM file + engine input");
    }
    stage.done("table released");
    const long before_build = bench::self_peak_kb();
    bench::reset_self_peak();
    LogOnlyHost host(kQuiet);
    const RegionTable regions;
    const AppPaths paths = AppPaths::under(VELLARO_RUNTIME_BASE);
    RunContext ctx(host, paths, regions);
    const bool ok = build_map_builtin(native, parts.input(), rules, ctx);
    stage.done(ok ? "built-in map build + check" : "built-in map build FAILED");
    const long build_peak = bench::self_peak_kb();
    std::printf("  %-28s %7.2f s wall %7.2f s CPU\n", "end to end (built-in)", seconds_since(t0),
                cpu_seconds() - cpu0);
    std::printf("  map file %.1f MB, OSM file %.1f MB\n", mb(fs::file_size(native.map)),
                mb(fs::file_size(in.merged_osm_path)));
    std::printf("  peak resident: %.0f MB during the map build (its input included), %.0f MB "
                "over the whole run\n",
                build_peak / 1024.0, std::max(before_build, build_peak) / 1024.0);
    time_writer_and_check(dir, parts.input(), rules);
    return in;
}

// Per tile: the points in file order and the mean vertex of each outline record.
struct TileLists
{
    std::vector<std::string> points;
    std::vector<std::pair<double, double>> outlines;
};

std::map<std::tuple<std::size_t, int, int>, TileLists> tile_lists(const fs::path &map)
{
    std::map<std::tuple<std::size_t, int, int>, TileLists> out;
    const mapwriter::MapReader reader(map);
    reader.read_tiles([&](const mapwriter::ReadTile &t) {
        TileLists &l = out[{t.subfile, t.x, t.y}];
        for (const mapwriter::ReadPoi &p : t.pois)
            l.points.push_back(std::to_string(p.lat) + " " + std::to_string(p.lon) + " "
                               + std::string(p.name));
        for (const mapwriter::ReadWay &w : t.ways) {
            double lat = 0, lon = 0;
            std::size_t n = 0;
            for (std::uint32_t r = t.rings_of(w).first; r < t.rings_of(w).second; ++r)
                for (std::uint32_t i = 0; i < t.rings[r].nodes; ++i, ++n) {
                    const std::size_t at = 2 * (std::size_t {t.rings[r].first} + i);
                    lat += t.coords[at];
                    lon += t.coords[at + 1];
                }
            l.outlines.emplace_back(lat / static_cast<double>(n), lon / static_cast<double>(n));
        }
    });
    return out;
}

// Tiles of the two maps whose points differ (in content or order), and tiles
// whose k-th outline in one map is not the nearest to the k-th in the other.
void compare_order(const fs::path &java_map, const fs::path &our_map)
{
    const auto java = tile_lists(java_map);
    const auto ours = tile_lists(our_map);
    std::size_t tiles = 0, points = 0, point_tiles = 0, outline_tiles = 0;
    for (const auto &[key, j] : java) {
        ++tiles;
        points += j.points.size();
        const auto it = ours.find(key);
        if (it == ours.end() || it->second.points != j.points)
            ++point_tiles;
        if (it == ours.end() || it->second.outlines.size() != j.outlines.size()) {
            ++outline_tiles;
            continue;
        }
        const auto &o = it->second.outlines;
        for (std::size_t k = 0; k < o.size(); ++k) {
            std::size_t nearest = 0;
            double best = 1e300;
            for (std::size_t i = 0; i < j.outlines.size(); ++i) {
                const double d = std::hypot(j.outlines[i].first - o[k].first,
                                            j.outlines[i].second - o[k].second);
                if (d < best) {
                    best = d;
                    nearest = i;
                }
            }
            if (nearest != k) {
                ++outline_tiles;
                break;
            }
        }
    }
    std::printf("  order: %zu tiles, %zu points; tiles whose points differ or come in another "
                "order: %zu; whose outlines do: %zu; tiles only in the built-in map: %zu\n",
                tiles, points, point_tiles, outline_tiles,
                ours.size() > java.size() ? ours.size() - java.size() : 0);
}

void run_osmosis(const MapBuildInputs &in, const mapwriter::MapInput &input,
                 const mapwriter::TagRules &rules)
{
    const AppPaths paths = AppPaths::under(VELLARO_RUNTIME_BASE);
    LogOnlyHost host(kQuiet);
    const RegionTable regions;
    RunContext ctx(host, paths, regions);
    bench::TreeWatcher watcher;
    const auto t0 = Clock::now();
    const bool ok = build_map_with_osmosis(in, ctx, &input, &rules);
    const double s = seconds_since(t0);
    watcher.stop();
    std::printf("  %-28s %7.2f s %s\n", "Osmosis map build", s, ok ? "" : "FAILED");
    std::printf("  java peak resident: %.0f MB (VmHWM), map file %.1f MB\n",
                watcher.java_peak_kb / 1024.0,
                fs::exists(in.final_map_path) ? mb(fs::file_size(in.final_map_path)) : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t parcels = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const bool both = argc > 2 && std::strcmp(argv[2], "both") == 0;
    const bench::WorkDir work(argc, argv, 3, "bench_engines");
    const fs::path &dir = work.path();

    const fs::path shp = dir / "parcels.shp";
    const auto t0 = Clock::now();
    fixtures::write_large_fixture(shp, parcels, Encoding::Cp949);
    const fs::path mapping = generate_mapping(dir / "tag-mapping-run.xml", "highway", "path",
                                              "place", "locality", kQuiet)
                                 .value();
    std::printf("%zu parcels (shapefile made in %.1f s, not counted)\n", parcels,
                seconds_since(t0));

    const mapwriter::TagRules rules
        = tag_rules_of(tag_mapping_content("highway", "path", "place", "locality"));
    MapInputBuilder parts({"highway", "path"}, {"place", "locality"});
    const MapBuildInputs in = run_native(dir, shp, mapping, rules, parts);
    if (both) {
        run_osmosis(in, parts.input(), rules);
        compare_order(in.final_map_path, in.output_dir / "parcels-native.map");
    }
    return 0;
}
