#pragma once
// Shared test helpers: scratch folders, program paths with the real Osmosis
// and Java, a recording run host, and reading maps back.

#include "ConversionRun.h"
#include "Log.h"
#include "Paths.h"
#include "RegionTable.h"

#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vellaro::test {

// A fresh, empty folder for one test (removed and recreated).
fs::path scratch_dir(const std::string &name);

// The region table a fresh program folder starts with.
RegionTable default_regions();

// Fixed paths under `base`, with Osmosis and Java taken from the build's
// program folder.
AppPaths paths_with_runtime(const fs::path &base);

struct LogLine
{
    std::string msg;
    LogTag tag;
    friend bool operator==(const LogLine &, const LogLine &) = default;
    friend void PrintTo(const LogLine &line, std::ostream *os)
    {
        *os << '[' << tag_name(line.tag) << "] " << line.msg;
    }
};

// Records what a run asks of its front end.
class RecordingHost : public RunHost
{
public:
    void log(const std::string &msg, LogTag tag) override;
    void set_status(const std::string &text) override;
    void set_progress(int value, int maximum) override;
    void set_progress_busy() override;
    void show_info(const std::string &title, const std::string &text) override;
    void show_end_box(const EndBox &box) override; // also recorded in `boxes`
    void set_result_folder(const fs::path &folder) override;
    void run_finished() override;

    LogFn log_fn();
    std::vector<std::string> messages() const;

    std::vector<LogLine> lines;
    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<bool> box_warnings; // of the end boxes, in order
    std::vector<fs::path> result_folders;
    std::vector<std::pair<int, int>> progress; // (-1, -1) for a busy bar
    int finished = 0;
};

// Lines printed by the Mapsforge reader check for `map` inside the area
// ("WAY <tags> <points> <lat> <lon>", "POI <tags> <lat> <lon>").
std::vector<std::string> read_map(const fs::path &map, double min_lat, double min_lon,
                                  double max_lat, double max_lon);

// Every tile query of the Mapsforge reader at zooms min_zoom..max_zoom over the
// area, one line per point, way segment and tile (see MapDump.java), sorted.
std::vector<std::string> dump_map(const fs::path &map, double min_lat, double min_lon,
                                  double max_lat, double max_lon, int min_zoom, int max_zoom);

// Draws the tiles of `map` over the area at `zoom` with the Mapsforge renderer
// (default theme, labels included) into `out_dir`, one "<zoom>_<x>_<y>.png"
// per tile; the renderer's output, a failure line first when it failed.
// `options`: "labels" (print each tile's labels), "nolabels", "THEME=FILE" (see MapRender.java).
std::vector<std::string> render_map(const fs::path &map, double min_lat, double min_lon,
                                    double max_lat, double max_lon, int zoom,
                                    const fs::path &out_dir,
                                    const std::vector<std::string> &options = {});

// A view drawn by the Mapsforge renderer as a phone app draws it
// (MapScene.java): `tiles` x `tiles` tiles at `zoom` around (lat, lon), the
// maps in one MultiMapDataStore in the order given.
struct RenderView
{
    std::vector<fs::path> maps;
    double lat = 0, lon = 0;
    int zoom = 16;
    int tiles = 1;
    std::string theme = "default"; // or a theme file's path
    std::string style = "-"; // the theme menu's default style, or a style id
    bool return_all = true; // RETURN_ALL, else RETURN_FIRST
    std::string what = "all"; // "all", "ways" or "pois": the objects drawn
};

// Draws `view` into `png` and gives the pixels the objects drew (those that
// differ from the same view without objects), or -1 when the renderer
// failed (its output then goes to `failure`).
long long render_ink(const RenderView &view, const fs::path &png, std::string *failure = nullptr);

// What the Mapsforge reader takes from the header of `map`: "box …", "start …",
// "zoom …", "comment …", "created …" lines (MapHeader.java).
std::vector<std::string> map_header(const fs::path &map);

// Runs a command through the shell; returns exit status and captured stdout.
std::pair<int, std::string> run_command(const std::string &command);

// Process ids of the running processes (zombies left out) whose command line
// holds `needle` (read from /proc).
std::vector<int> processes_mentioning(const std::string &needle);

// The bytes of `file`, a map's creation date blanked: what two runs that
// should give the same file are compared by.
std::string undated_bytes(const fs::path &file);

// Single-quotes `s` for /bin/sh.
std::string sh_quote(const std::string &s);

} // namespace vellaro::test
