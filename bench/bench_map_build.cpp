// Times the map build of one large cadastral file with the real Osmosis and
// Mapsforge writer beside the program, apart from making its OSM file, and
// reports the peak memory of the Java process.
//
//   bench_map_build [parcels] [folder]
//
// The OSM file is made the program's way (shapefile fixture, read, simplify,
// reproject, OSM export) and timed on its own. During the build a watcher
// reads /proc every 50 ms for every process below this one; the Java figure
// is the kernel's own high-water mark of its resident memory (VmHWM), read
// for as long as the process lives, so the last reading is its peak.
// Without a folder everything goes to a temporary folder removed at the end.

#include "BenchSupport.h"
#include "FeatureTable.h"
#include "Fixtures.h"
#include "Geometry.h"
#include "OsmWriter.h"
#include "OsmosisMap.h"
#include "RegionTable.h"
#include "TagMapping.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

using namespace vellaro;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t parcels = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const bench::WorkDir work(argc, argv, 2, "bench_map_build");
    const fs::path &dir = work.path();
    const AppPaths paths = AppPaths::under(VELLARO_RUNTIME_BASE);
    const LogFn print = [](const std::string &msg, LogTag tag) {
        std::printf("  log [%s] %s\n", std::string(tag_name(tag)).c_str(), msg.c_str());
    };

    // The OSM file, the program's way.
    const auto t0 = Clock::now();
    const fs::path shp = dir / "parcels.shp";
    fixtures::write_large_fixture(shp, parcels, Encoding::Cp949);
    const GeosContext &geos = GeosContext::thread_local_instance();
    FeatureTable table = read_shapefile(
        shp, ReadOptions {Encoding::Cp949, false, std::vector<std::string> {"JIBUN"}, std::nullopt},
        geos);
    simplify_table(table, 0.00001);
    transform_table_to_wgs84(table, ProjContext::thread_local_instance());
    MapBuildInputs in;
    in.output_dir = dir;
    in.base_name = "parcels";
    in.merged_osm_path = dir / "parcels.osm";
    in.final_map_path = dir / "parcels.map";
    const LogFn quiet = [](const std::string &, LogTag) {};
    const std::size_t ways = write_osm(table, in.merged_osm_path,
                                       {.name_column = "JIBUN",
                                        .line_style = {"highway", "path"},
                                        .point_style = {"place", "locality"}},
                                       quiet, geos);
    table = FeatureTable {};
    in.run_mapping = generate_mapping(dir / "tag-mapping-run.xml", "highway", "path", "place",
                                      "locality", quiet)
                         .value();
    std::printf("OSM file     %zu parcels, %zu ways, %.1f MB, made in %.2f s (not part of the "
                "build figure)\n",
                parcels, ways,
                static_cast<double>(fs::file_size(in.merged_osm_path)) / (1024.0 * 1024.0),
                seconds_since(t0));

    // The map build.
    bench::TreeWatcher watcher;
    const auto b0 = Clock::now();
    LogOnlyHost host(print);
    const RegionTable regions;
    RunContext ctx(host, paths, regions);
    const bool ok = build_map_with_osmosis(in, ctx);
    const double build_s = seconds_since(b0);
    watcher.stop();

    std::printf("map build    %.2f s wall, %s, %.0f parcels/s\n", build_s,
                ok ? "success" : "FAILED", static_cast<double>(parcels) / build_s);
    if (fs::exists(in.final_map_path))
        std::printf("map file     %.1f MB\n",
                    static_cast<double>(fs::file_size(in.final_map_path)) / (1024.0 * 1024.0));
    std::printf("java peak    %ld KB resident (VmHWM of the java process, polled /proc)\n",
                watcher.java_peak_kb);
    std::printf("tree peak    %ld KB resident (largest sampled sum of VmRSS below this process)\n",
                watcher.tree_peak_kb);
    std::string names;
    for (const std::string &n : watcher.seen)
        names += (names.empty() ? "" : ", ") + n;
    std::printf("processes    %s\n", names.c_str());
    return ok ? 0 : 1;
}
