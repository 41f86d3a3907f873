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
#include "MapBuild.h"
#include "OsmWriter.h"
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

struct ProcInfo
{
    int ppid = 0;
    std::string name;
};

std::map<int, ProcInfo> all_processes()
{
    std::map<int, ProcInfo> procs;
    for (const auto &e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        ProcInfo info;
        rest >> state >> info.ppid;
        info.name = line.substr(open + 1, close - open - 1);
        procs.emplace(std::stoi(name), info);
    }
    return procs;
}

// A "VmHWM:"/"VmRSS:" line of /proc/<pid>/status in KB, 0 when gone.
long status_kb(int pid, const std::string &key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

// Watches every process below this one until stopped.
class TreeWatcher
{
public:
    TreeWatcher()
        : thread_([this] { run(); })
    {
    }
    ~TreeWatcher() { stop(); }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    long java_peak_kb = 0; // VmHWM of the Java process
    long tree_peak_kb = 0; // largest sum of VmRSS over the tree at one reading
    std::set<std::string> seen;

private:
    void run()
    {
        const int self = ::getpid();
        while (!stop_) {
            const auto procs = all_processes();
            std::set<int> tree {self};
            for (bool grew = true; grew;) {
                grew = false;
                for (const auto &[pid, info] : procs)
                    if (tree.count(info.ppid) && tree.insert(pid).second)
                        grew = true;
            }
            long sum = 0;
            for (int pid : tree) {
                if (pid == self)
                    continue;
                const ProcInfo &info = procs.at(pid);
                seen.insert(info.name);
                sum += status_kb(pid, "VmRSS:");
                if (info.name == "java")
                    java_peak_kb = std::max(java_peak_kb, status_kb(pid, "VmHWM:"));
            }
            tree_peak_kb = std::max(tree_peak_kb, sum);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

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
    simplify_table(table, 0.00001, geos);
    transform_table_to_wgs84(table, geos, ProjContext::thread_local_instance());
    MapBuildInputs in;
    in.output_dir = dir;
    in.base_name = "parcels";
    in.merged_osm_path = dir / "parcels.osm";
    in.final_map_path = dir / "parcels.map";
    const LogFn quiet = [](const std::string &, LogTag) {};
    const std::size_t ways = write_osm(table, in.merged_osm_path, "JIBUN", {"highway", "path"},
                                       {"place", "locality"}, quiet, geos);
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
    TreeWatcher watcher;
    const auto b0 = Clock::now();
    LogOnlyHost host(print);
    const RegionTable regions;
    RunContext ctx(host, paths, regions);
    const bool ok = build_map(in, ctx);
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
