// Benchmark of the map view: a 1024x1024 view at zoom 16 of a map of many
// parcels, drawn by our renderer on a given number of threads (time and this
// process's peak memory for the view alone), beside the Mapsforge AWT
// renderer's time for the same tiles.
//
//   bench_map_view PARCELS [THREADS] [MAPCHECK_CLASSPATH]
//   bench_map_view --map FILE.map [THREADS] [MAPCHECK_CLASSPATH]
//
// PARCELS: a generated cadastral file is converted first (built-in engine).
// MAPCHECK_CLASSPATH: the test build's Java classes and the Mapsforge jars;
// without it the Java renderer is left out.

#include "BenchSupport.h"
#include "PathText.h"
#include "ViewRender.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <iostream>

using namespace vellaro;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

fs::path make_map(std::size_t parcels)
{
    const fs::path dir
        = fs::temp_directory_path() / ("vellaro_bench_view_" + std::to_string(parcels));
    fs::path map = dir / "parcels.map";
    if (fs::exists(map))
        return map;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fixtures::write_large_fixture(dir / "parcels.shp", parcels, Encoding::Cp949);
    const std::string cmd = "'" + std::string(VELLARO_RUNTIME_BASE)
        + "/vellaro-convert' --no-split --no-osm '" + dir.string() + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(map)) {
        std::cerr << "the map build failed: " << cmd << "\n";
        std::exit(1);
    }
    return map;
}

void java_time(const fs::path &map, const mapview::ViewRequest &v, const std::string &classpath)
{
    const auto [lat0, lon0] = mapview::view_lat_lon(v, 0, v.height - 1);
    const auto [lat1, lon1] = mapview::view_lat_lon(v, v.width - 1, 0);
    const fs::path out = fs::temp_directory_path() / "vellaro_bench_view_java";
    fs::create_directories(out);
    char cmd[2048];
    std::snprintf(cmd, sizeof cmd,
                  "java -Djava.awt.headless=true -cp '%s' MapRender '%s' %.7f %.7f %.7f %.7f %d "
                  "'%s' time",
                  classpath.c_str(), map.c_str(), lat0, lon0, lat1, lon1, v.zoom, out.c_str());
    const auto start = std::chrono::steady_clock::now();
    FILE *p = popen(cmd, "r");
    char line[256];
    std::string time;
    while (p && std::fgets(line, sizeof line, p))
        if (std::string(line).rfind("TIME ", 0) == 0)
            time = std::string(line + 5);
    if (p)
        pclose(p);
    std::printf("Mapsforge AWT renderer, same tiles: %s ms rendering (one thread), %.2f s with "
                "the Java start\n",
                time.empty() ? "?" : time.substr(0, time.find('\n')).c_str(), seconds_since(start));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_map_view PARCELS|--map FILE [THREADS] [CLASSPATH]\n");
        return 2;
    }
    int a = 1;
    const fs::path map
        = std::string(argv[a]) == "--map" ? fs::path(argv[++a]) : make_map(std::stoul(argv[a]));
    ++a;
    const int threads = a < argc ? std::stoi(argv[a++]) : 2;
    const std::string classpath = a < argc ? argv[a] : "";

    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    QGuiApplication app(qargc, argv);
    bench::reset_self_peak();
    const long before_kb = bench::status_kb(getpid(), "VmRSS:");

    auto start = std::chrono::steady_clock::now();
    const mapview::MapSource source(map);
    const double read_s = seconds_since(start);
    const mapview::TileRenderer renderer(source, mapview::RenderTheme::mapsforge_default());
    mapview::ViewRequest v = mapview::settle_view(source, {16, std::nullopt, 1024, 1024});
    mapview::LabelBook book;
    start = std::chrono::steady_clock::now();
    const auto first = mapview::render_view(renderer, v, book, threads);
    const double first_s = seconds_since(start);
    // The next view a little to the east: a second draw with warm caches.
    v.lon += 0.002;
    book.clear();
    start = std::chrono::steady_clock::now();
    mapview::render_view(renderer, v, book, threads);
    const double second_s = seconds_since(start);

    std::printf("map %s: %.1f MB, read in %.2f s\n", path_to_utf8(map).c_str(),
                double(fs::file_size(map)) / 1e6, read_s);
    std::printf("view 1024x1024 at zoom 16, %d threads: %.3f s (first), %.3f s (next view), "
                "%zu lot numbers placed\n",
                threads, first_s, second_s, first.labels.size());
    std::printf("peak memory of this process: %.0f MB (%.0f MB before the view)\n",
                bench::self_peak_kb() / 1024.0, before_kb / 1024.0);
    if (!classpath.empty())
        java_time(map, v, classpath);
    return 0;
}
