// National-scale benchmark: converts a folder of provincial cadastral files
// (vellaro-fixtures national) in split mode by 시군구 with the built-in engine,
// through the run entry the headless command uses, and prints parcels, wall
// and CPU time, parcels/s, peak memory, bytes written and maps made, with the
// same figures worked out for the whole country.
//
//   bench_national FOLDER [--make SCALE] [--out DIR] [--no-osm] [--jobs N] [--log]
//
// --make SCALE  first writes the provincial files at SCALE into FOLDER
// --out DIR     the program folder of the run (its split_result is the output,
//               kept); default: a scratch folder, removed at the end
// --no-osm      leaves the OSM files out
// --jobs N      regions converted side by side (default: one for every core)
// --log         prints every log line of the run (default: failures only)

#include "BenchSupport.h"
#include "ConversionRun.h"
#include "FrontEnd.h"
#include "NationalFixtures.h"
#include "OptionTables.h"
#include "RegionTable.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace vellaro;
using Clock = std::chrono::steady_clock;

namespace {

struct Options
{
    fs::path folder;
    double make_scale = 0;
    fs::path out;
    bool no_osm = false;
    int jobs = 0; // 0: the run's default
    bool log_all = false;
};

int usage()
{
    std::fprintf(
        stderr,
        "usage: bench_national FOLDER [--make SCALE] [--out DIR] [--no-osm] [--jobs N] [--log]\n");
    return 2;
}

double cpu_seconds()
{
    double s = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u {};
        getrusage(who, &u);
        s += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
            + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return s;
}

// Bytes this process has handed to write() so far ("wchar" of /proc/self/io).
std::uint64_t bytes_written()
{
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        std::uint64_t v = 0;
        io >> v;
        if (key == "wchar:")
            return v;
    }
    return 0;
}

// Records of a shapefile, from its .dbf header.
std::uint64_t parcels_in(const fs::path &shp)
{
    fs::path dbf = shp;
    dbf.replace_extension(".dbf");
    std::ifstream in(dbf, std::ios::binary);
    unsigned char h[8] = {};
    in.read(reinterpret_cast<char *>(h), sizeof h);
    return static_cast<std::uint64_t>(h[4]) | static_cast<std::uint64_t>(h[5]) << 8
        | static_cast<std::uint64_t>(h[6]) << 16 | static_cast<std::uint64_t>(h[7]) << 24;
}

std::uint64_t folder_bytes(const fs::path &dir)
{
    std::uint64_t sum = 0;
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file(ec))
            sum += e.file_size(ec);
    return sum;
}

double mb(double bytes)
{
    return bytes / 1e6;
}

// The national fixtures at o.make_scale, when asked for.
void make_fixtures(const Options &o)
{
    if (o.make_scale <= 0)
        return;
    fixtures::NationalOptions make;
    make.scale = o.make_scale;
    const auto t0 = Clock::now();
    std::uint64_t n = 0;
    for (const auto &f : fixtures::write_national_fixtures(o.folder, make))
        n += f.parcels;
    std::printf("made %llu parcels at scale %g in %.1f s\n", static_cast<unsigned long long>(n),
                o.make_scale, std::chrono::duration<double>(Clock::now() - t0).count());
}

// What the command does: the folder's files and the proposed columns; then
// split by 시군구 with the built-in engine.
RunSettings bench_settings(const Options &o, const LogFn &log)
{
    RunSettings s;
    s.target_dir = path_to_utf8(o.folder);
    s.line_style = DEFAULT_LINE_OPTIONS.front().tag;
    s.point_style = DEFAULT_POINT_OPTIONS.front().tag;
    s.shp_files = list_working_folder(o.folder, log);
    if (const auto p = propose_columns(o.folder, s.shp_files, log)) {
        s.sel_tag = p->tag_column.value_or("");
        s.sel_name = p->name_column.value_or("");
    }
    s.split = true;
    s.split_col = "COL_ADM_SE";
    s.engine = EngineChoice::Builtin;
    s.keep_osm = !o.no_osm;
    if (o.jobs > 0)
        s.jobs = o.jobs;
    return s;
}

// What one run measured.
struct Measured
{
    std::size_t files = 0;
    std::uint64_t parcels = 0, largest = 0; // all, and those of the largest file
    double wall = 0, cpu = 0; // seconds
    long start_kb = 0, peak_kb = 0;
    double written = 0, kept = 0; // bytes
};

void print_figures(const Measured &m, const RunOutcome &outcome)
{
    const double n = static_cast<double>(m.parcels);
    const double largest = static_cast<double>(m.largest);
    std::printf("files %zu, parcels %llu (largest file %llu)\n", m.files,
                static_cast<unsigned long long>(m.parcels),
                static_cast<unsigned long long>(m.largest));
    std::printf("maps made %d, failed %d%s\n", outcome.converted, outcome.failed,
                outcome.aborted ? ", run aborted" : "");
    std::printf("wall %.1f s, CPU %.1f s (%.2f cores busy)\n", m.wall, m.cpu, m.cpu / m.wall);
    std::printf("parcels/s %.0f wall, %.0f per CPU second\n", n / m.wall, n / m.cpu);
    std::printf("peak memory %.0f MB (%.0f MB at the start; %.2f KB a parcel of the largest file "
                "above it)\n",
                m.peak_kb / 1024.0, m.start_kb / 1024.0,
                static_cast<double>(m.peak_kb - m.start_kb) / largest);
    std::printf("written %.0f MB (%.0f bytes a parcel), left in split_result %.0f MB\n",
                mb(m.written), m.written / n, mb(m.kept));

    // The whole country at the same rates; split mode holds one file at a
    // time, so memory follows the largest file.
    double national = 0, national_largest = 0;
    for (const fixtures::Province &p : fixtures::national_provinces()) {
        national += static_cast<double>(p.parcels);
        national_largest = std::max(national_largest, static_cast<double>(p.parcels));
    }
    std::printf(
        "whole country, %.1f M parcels, at these rates: wall %.1f min, CPU %.1f min, "
        "peak about %.1f GB, written %.0f GB, left %.0f GB\n",
        national / 1e6, m.wall * national / n / 60, m.cpu * national / n / 60,
        (m.start_kb + static_cast<double>(m.peak_kb - m.start_kb) * national_largest / largest)
            / (1024.0 * 1024.0),
        m.written * national / n / 1e9, m.kept * national / n / 1e9);
}

int run_bench(const Options &o)
{
    make_fixtures(o);
    std::unique_ptr<fixtures::ScratchDir> scratch;
    fs::path base = o.out;
    if (base.empty()) {
        scratch = std::make_unique<fixtures::ScratchDir>("bench_national");
        base = scratch->path();
    }
    fs::create_directories(base);
    const AppPaths paths = AppPaths::under(base);
    std::error_code ec;
    fs::remove_all(paths.split_dir, ec); // an earlier run's output, not sent to the trash

    int errors = 0;
    LogOnlyHost host([&](const std::string &msg, LogTag tag) {
        if (tag == LogTag::Error)
            ++errors;
        if (o.log_all || tag == LogTag::Error)
            std::cout << msg << "\n";
    });
    const LogFn log = [&host](const std::string &m, LogTag t) { host.log(m, t); };
    RegionTable regions;
    load_region_table(paths, regions, log);
    const RunSettings s = bench_settings(o, log);

    Measured m;
    m.files = s.shp_files.size();
    for (const std::string &name : s.shp_files) {
        const std::uint64_t n = parcels_in(o.folder / path_from_utf8(name));
        m.parcels += n;
        m.largest = std::max(m.largest, n);
    }
    if (m.parcels == 0) {
        std::fprintf(stderr, "bench_national: no parcels in %s\n", path_to_utf8(o.folder).c_str());
        return 1;
    }

    bench::reset_self_peak();
    m.start_kb = bench::status_kb(::getpid(), "VmRSS:");
    const std::uint64_t wchar0 = bytes_written();
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    const RunOutcome outcome = run_process(s, paths, regions, host);
    m.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    m.cpu = cpu_seconds() - cpu0;
    m.peak_kb = bench::self_peak_kb();
    m.written = static_cast<double>(bytes_written() - wchar0);
    m.kept = static_cast<double>(folder_bytes(paths.split_dir));
    print_figures(m, outcome);
    return outcome.failed == 0 && !outcome.aborted && errors == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    Options o;
    o.folder = path_from_utf8(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--make" && i + 1 < argc) {
            o.make_scale = std::stod(argv[++i]);
        } else if (a == "--out" && i + 1 < argc) {
            o.out = path_from_utf8(argv[++i]);
        } else if (a == "--no-osm") {
            o.no_osm = true;
        } else if (a == "--jobs" && i + 1 < argc) {
            o.jobs = std::stoi(argv[++i]);
        } else if (a == "--log") {
            o.log_all = true;
        } else {
            return usage();
        }
    }
    try {
        return run_bench(o);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_national: %s\n", e.what());
        return 1;
    }
}
