// Prints the time and memory of the shapefile steps of one conversion on N
// generated parcels: read, simplify, transform to WGS 84, and the split write.
//
//   bench_shapefile_steps [N] [cp949|utf-8]     (default 100000 cp949)

#include "Fixtures.h"
#include "Geometry.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace vellaro;
using namespace vellaro::fixtures;

namespace {

// Resident and peak resident memory in KB (Linux); 0 elsewhere.
long status_kb(const char *key)
{
    // The wanted line reads like "VmRSS:    12345 kB"; std::stol skips the blanks after the colon
    // and stops at the unit, giving 12345.
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon is part of the prefix, so a key matches a whole field name and not the start of a
    // longer one.
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

class Stopwatch
{
public:
    // Returns the seconds since the previous lap, or since construction for the first one. The
    // same clock reading ends one lap and starts the next, so no time is lost between them, and
    // whatever runs between two calls is charged to the later one.
    double lap()
    {
        const auto now = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return s;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

void report(const char *step, double seconds, std::size_t n)
{
    // A step too short for the clock to measure prints a rate of 0 instead of dividing by zero.
    // Memory is read here, after the step has ended, so the peak column covers the whole process
    // so far and not this step alone.
    std::printf("%-28s %8.3f s  %10.0f parcels/s  RSS %7ld KB  peak %7ld KB\n", step, seconds,
                seconds > 0 ? static_cast<double>(n) / seconds : 0.0, status_kb("VmRSS"),
                status_kb("VmHWM"));
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t n = argc > 1 ? std::stoull(argv[1]) : 100000;
    const Encoding enc
        = argc > 2 ? parse_encoding(argv[2]).value_or(Encoding::Cp949) : Encoding::Cp949;
    ScratchDir dir("bench_steps");
    const fs::path shp = dir / "parcels.shp";
    write_large_fixture(shp, n, enc, false);
    const GeosContext &geos = GeosContext::thread_local_instance();
    const ProjContext &proj = ProjContext::thread_local_instance();
    std::printf("%zu parcels, %s, baseline RSS %ld KB\n", n,
                std::string(encoding_label(enc)).c_str(), status_kb("VmRSS"));
    const long base_kb = status_kb("VmRSS");

    Stopwatch clock;
    // The returned table is dropped at once, since only the time of the call matters. It is
    // reported with a count of 1, so its rate is not comparable with the rows below.
    read_shapefile(shp, ReadOptions {enc, true, std::vector<std::string> {}, std::nullopt}, geos);
    report("first-row probe", clock.lap(), 1);
    FeatureTable table
        = read_shapefile(shp, ReadOptions {enc, false, std::nullopt, std::nullopt}, geos);
    const double t_read = clock.lap();
    report("read", t_read, n);
    // Taken before simplification and reprojection, so the bytes per parcel printed below describe
    // the table as it was read. A growth of 50000 KB for 100000 parcels, for instance, prints as
    // 512 bytes per parcel.
    const long table_kb = status_kb("VmRSS") - base_kb;
    simplify_table(table, 0.00001);
    const double t_simplify = clock.lap();
    report("simplify 0.00001", t_simplify, n);
    transform_table_to_wgs84(table, proj);
    const double t_transform = clock.lap();
    report("transform EPSG:5186 -> 4326", t_transform, n);
    std::printf("table in memory ~%.0f bytes/parcel; steps together %.0f parcels/s\n",
                static_cast<double>(table_kb) * 1024.0 / static_cast<double>(n),
                static_cast<double>(n) / (t_read + t_simplify + t_transform));

    // The first table has already been transformed, so a second source CRS needs freshly read
    // coordinates. Only the CRS label is changed afterwards; the coordinates stay those of the
    // fixture.
    FeatureTable korean1985
        = read_shapefile(shp, ReadOptions {enc, false, std::nullopt, std::nullopt}, geos);
    korean1985.crs = "EPSG:5174";
    // The discarded lap keeps the second read out of the transform time.
    clock.lap();
    transform_table_to_wgs84(korean1985, proj);
    report("transform EPSG:5174 -> 4326", clock.lap(), n);
    // Drops these rows before the next read, so that they do not stay in memory beside the table
    // for the split write.
    korean1985 = FeatureTable();

    // The split write: every row once, in groups of one region code each.
    FeatureTable src
        = read_shapefile(shp, ReadOptions {enc, false, std::nullopt, std::nullopt}, geos);
    // The column is dereferenced unchecked, so the fixture has to contain it, and its cells have
    // to hold text for the std::get below.
    const std::size_t col = *src.column_index("COL_ADM_SE");
    std::vector<std::string> codes;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t r = 0; r < src.row_count(); ++r) {
        const std::string_view code = std::get<std::string_view>(src.rows.at(r, col));
        // Linear search over the codes seen so far; codes[g] and groups[g] describe the same
        // group, in order of first appearance. Rows with the codes A, B, A give the groups {0, 2}
        // and {1}.
        std::size_t g = 0;
        while (g < codes.size() && codes[g] != code)
            ++g;
        if (g == codes.size()) {
            codes.emplace_back(code);
            groups.emplace_back();
        }
        groups[g].push_back(r);
    }
    // Restarts the timing, so that the read and the grouping above are not counted as writing.
    clock.lap();
    for (std::size_t g = 0; g < groups.size(); ++g)
        write_shapefile(dir / ("Region_" + codes[g] + ".shp"), src, groups[g], enc, geos);
    report("split write", clock.lap(), n);
    return 0;
}
