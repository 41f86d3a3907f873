// Times the conversion of one large cadastral shapefile up to its OSM file:
// reading (cp949, EPSG:5186), simplification, reprojection to EPSG:4326 and
// the OSM export, on one thread unless told otherwise. Prints parcels per
// second of CPU per stage and for the whole, and the peak memory.
//
//   bench_osm_export [parcels] [folder] [threads]
//
// Without a folder the shapefile and the OSM file go to a temporary folder
// that is removed at the end.

#include "BenchSupport.h"
#include "FeatureTable.h"
#include "Fixtures.h"
#include "Geometry.h"
#include "OsmWriter.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

using namespace vellaro;

namespace {

using Clock = std::chrono::steady_clock;

using bench::peak_rss_kb;

// CPU time of this process: on a shared machine it says more than the wall
// clock about what one core can do.
double cpu_seconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Times
{
    double wall = 0, cpu = 0;
};

Times time_stage(const char *label, std::size_t parcels, const std::function<void()> &work)
{
    const auto w0 = Clock::now();
    const double c0 = cpu_seconds();
    work();
    const Times t {std::chrono::duration<double>(Clock::now() - w0).count(), cpu_seconds() - c0};
    std::printf("%-12s %7.3f s wall %7.3f s cpu %9.0f parcels/s (cpu)  peak %8ld KB\n", label,
                t.wall, t.cpu, static_cast<double>(parcels) / t.cpu, peak_rss_kb());
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t parcels = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const bench::WorkDir work(argc, argv, 2, "bench_osm_export");
    const unsigned threads
        = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1;
    const fs::path &dir = work.path();
    const fs::path shp = dir / "parcels.shp";
    const fs::path osm = dir / "parcels.osm";

    const auto g0 = Clock::now();
    fixtures::write_large_fixture(shp, parcels, Encoding::Cp949);
    std::printf("fixture: %zu parcels written in %.2f s\n", parcels,
                std::chrono::duration<double>(Clock::now() - g0).count());
    const long base_kb = peak_rss_kb();

    const GeosContext &geos = GeosContext::thread_local_instance();
    const ProjContext &proj = ProjContext::thread_local_instance();
    FeatureTable table;
    std::size_t ways = 0;
    Times total;
    const auto add = [&total](Times t) {
        total.wall += t.wall;
        total.cpu += t.cpu;
    };
    add(time_stage("read", parcels, [&] {
        ReadOptions opts {Encoding::Cp949, false, std::vector<std::string> {"JIBUN"}, std::nullopt};
        table = read_shapefile(shp, opts, geos);
    }));
    add(time_stage("simplify", parcels, [&] { simplify_table(table, 0.00001); }));
    add(time_stage("reproject", parcels, [&] { transform_table_to_wgs84(table, proj); }));
    add(time_stage("osm export", parcels, [&] {
        const LogFn quiet = [](const std::string &, LogTag) {};
        ways = write_osm(table, osm,
                         {.name_column = "JIBUN",
                          .line_style = {"highway", "path"},
                          .point_style = {"place", "locality"},
                          .threads = threads},
                         quiet, geos);
    }));

    const long peak_kb = peak_rss_kb();
    std::printf("total        %7.3f s wall %7.3f s cpu %9.0f parcels/s (cpu), %.0f (wall)\n",
                total.wall, total.cpu, static_cast<double>(parcels) / total.cpu,
                static_cast<double>(parcels) / total.wall);
    std::printf("output       %zu ways, %.1f MB of OSM XML\n", ways,
                static_cast<double>(fs::file_size(osm)) / (1024.0 * 1024.0));
    std::printf("peak memory  %8ld KB  %.2f KB/parcel  (%.2f KB/parcel above the %ld KB "
                "before reading)\n",
                peak_kb, static_cast<double>(peak_kb) / static_cast<double>(parcels),
                static_cast<double>(peak_kb - base_kb) / static_cast<double>(parcels), base_kb);
    return 0;
}
