// End-to-end benchmark of the conversion run with the real Osmosis and
// Mapsforge writer: ordinary mode on a folder of 10,000 parcels in a few
// files, and split mode on one 100,000-parcel file over several regions.
// Prints the time per stage (reading and OSM export; map build) and the peak
// memory of this process and of the Java builds.
//
//   bench_end_to_end [folder-parcels] [split-parcels]

#include "BenchSupport.h"
#include "ConversionRun.h"
#include "Fixtures.h"
#include "RegionTable.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace vellaro;
using Clock = std::chrono::steady_clock;

namespace {

// Splits the run's time by what its log lines say: from "🔍 로딩" to the OSM
// line is reading and export; from there to the build's result line is the map build.
class TimingHost : public RunHost
{
public:
    void log(const std::string &msg, LogTag) override
    {
        const auto now = Clock::now();
        if (msg.rfind("🔍 로딩", 0) == 0) {
            mark_ = now;
        } else if (msg.rfind("   📝 OSM 완료", 0) == 0) {
            export_s += seconds(now);
            mark_ = now;
        } else if (msg.rfind("   ✅ 성공!", 0) == 0 || msg.rfind("❌ [실패]", 0) == 0) {
            build_s += seconds(now);
            ++builds;
            ok += msg.rfind("   ✅", 0) == 0;
        }
    }
    void set_status(const std::string &) override { }
    void set_progress(int, int) override { }
    void show_info(const std::string &, const std::string &) override { }
    void run_finished() override { }

    double export_s = 0, build_s = 0;
    int builds = 0, ok = 0;

private:
    double seconds(Clock::time_point now) const
    {
        return std::chrono::duration<double>(now - mark_).count();
    }
    Clock::time_point mark_ = Clock::now();
};

void report(const char *label, std::size_t parcels, const TimingHost &h, double total)
{
    std::printf("%-34s %7zu parcels  maps %d/%d\n", label, parcels, h.ok, h.builds);
    std::printf("  reading + OSM export   %8.2f s  %9.0f parcels/s\n", h.export_s,
                static_cast<double>(parcels) / h.export_s);
    std::printf("  map build (Osmosis)    %8.2f s  %9.0f parcels/s\n", h.build_s,
                static_cast<double>(parcels) / h.build_s);
    std::printf("  whole run              %8.2f s\n", total);
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t folder_parcels = argc > 1 ? std::stoull(argv[1]) : 10000;
    const std::size_t split_parcels = argc > 2 ? std::stoull(argv[2]) : 100000;
    fixtures::ScratchDir scratch("bench_e2e");
    const fs::path base = scratch.path() / "bin";
    fs::create_directories(base);
    AppPaths paths = AppPaths::under(base);
    const AppPaths runtime = AppPaths::under(VELLARO_RUNTIME_BASE);
    paths.osmosis_dir = runtime.osmosis_dir;
    paths.local_java_path = runtime.local_java_path;
    RegionTable regions;
    parse_sigungu_text("11000,서울특별시\n41000,경기도\n26000,부산광역시\n48000,경상남도\n",
                       regions);

    // Ordinary mode: a few files.
    {
        const fs::path work = scratch.path() / "folder";
        fs::create_directories(work);
        RunSettings s;
        s.target_dir = path_to_utf8(work);
        s.sel_name = "JIBUN";
        const std::size_t files = 4;
        for (std::size_t i = 0; i < files; ++i) {
            const std::string name = "parcels_" + std::to_string(i) + ".shp";
            fixtures::write_large_fixture(work / name, folder_parcels / files);
            s.shp_files.push_back(name);
        }
        TimingHost host;
        const auto t0 = Clock::now();
        run_process(s, paths, regions, host);
        report("ordinary mode, 4 files", folder_parcels, host,
               std::chrono::duration<double>(Clock::now() - t0).count());
    }

    // Split mode: one large file over several regions.
    {
        const fs::path work = scratch.path() / "national";
        fs::create_directories(work);
        fixtures::write_large_fixture(work / "national.shp", split_parcels);
        RunSettings s;
        s.target_dir = path_to_utf8(work);
        s.shp_files = {"national.shp"};
        s.sel_name = "JIBUN";
        s.split = true;
        s.split_col = "COL_ADM_SE";
        TimingHost host;
        const auto t0 = Clock::now();
        run_process(s, paths, regions, host);
        const double total = std::chrono::duration<double>(Clock::now() - t0).count();
        report("split mode, 1 file", split_parcels, host, total);
        std::printf("  splitting (read, group, write)  %6.2f s\n",
                    total - host.export_s - host.build_s);
    }

    std::printf("peak memory: this process %ld KB; largest Java build %ld KB\n",
                bench::peak_rss_kb(RUSAGE_SELF), bench::peak_rss_kb(RUSAGE_CHILDREN));
    return 0;
}
