#pragma once
// One file's map, whichever engine makes it: the target (MapTarget.h), the
// builder behind one interface, the verdict on the map, and what becomes of
// a map that is unfinished, unverified or stopped.

#include "Log.h"
#include "MapEngine.h"
#include "MapInput.h"
#include "MapTarget.h"
#include "MapVerify.h"
#include "RunContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro {

// The verdict on a built map, the same for every engine. Logs the result
// line: "   ✅ 성공! {KB} KB" for a verified map, "❌ [실패] 1KB 파일." for one
// of at most 1024 bytes that `expected` does not say holds objects (a map
// whose box is its data's may be that small), "❌ [실패] .map 미생성" for
// none; an unfinished map (see is_complete_map_file) is removed and counts
// as none.
// A map is verified only when it reads back whole (header, every tile index,
// every tile within the Mapsforge reader's limits) and holds what `expected`
// says (when given): every label point once, the outline records per tile.
// One that does not is Unreadable: the log says what is missing, and the
// file is renamed (set_aside_name) so that no map app takes it for a map.
enum class MapVerdict { Verified, TooSmall, Missing, Unreadable };
// `keep_going`, when given, is asked while the map is read back; false ends
// the check with mapwriter::Stopped.
// An unreadable map is set aside under the name of `named_as` (empty: `map`
// itself), the map it was built to become.
MapVerdict judge_map_file(const fs::path &map, const mapwriter::MapExpectation *expected,
                          const LogFn &log, const mapwriter::KeepGoing &keep_going = {},
                          const fs::path &named_as = {});

// True when `map` starts with the Mapsforge magic and its header's recorded
// file size equals its real size.
bool is_complete_map_file(const fs::path &map);

// Removes a map left at `map` by an earlier run; throws when it cannot.
void remove_stale_map(const fs::path &map);

// Notes in ctx.removed_files a map that a failed or stopped step took away,
// when something of it had been written (`begun`) and it is gone.
void note_removed_map(const fs::path &map, bool begun, RunContext &ctx);

// The one place where a stopped map step becomes a stop of the run: runs
// `step`; when it ends with mapwriter::Stopped (its ctx.keep_going() said
// no), the map at `map` is not verified: it is
// removed (and noted when `begun` says something of it was written) and
// RunStopped thrown. `begun` empty: the map was there.
void stopping_with_map(const fs::path &map, RunContext &ctx, const std::function<void()> &step,
                       const std::function<bool()> &begun = {});

// What a build hands on to the verdict.
struct BuiltMap
{
    fs::path map; // the map the build wrote (or meant to), as the builder names it
    // The outline records per tile the map must hold: the tile assignment of
    // the parts. None: the map is judged on its points and on reading whole.
    std::optional<std::vector<mapwriter::TileTally>> tiles;
    // Compare the pieces of outlines per tile too (the built-in writer's own cut).
    bool pieces = false;
    // What the builder does once the verdict is in (may be empty).
    std::function<void(MapVerdict)> after_verdict;
    // Where a verified map goes, replacing in one rename what an earlier run
    // left there; empty: it stays at `map`.
    fs::path final_map;
};

// Makes a run's maps. One per run, chosen once (make_map_builder, MapEngine.h) and shared
// by the run's workers: a build keeps nothing in the builder.
class MapBuilder
{
public:
    explicit MapBuilder(mapwriter::TagRules rules)
        : rules_(std::move(rules))
    {
    }
    virtual ~MapBuilder() = default;
    MapBuilder(const MapBuilder &) = delete;
    MapBuilder &operator=(const MapBuilder &) = delete;

    // The engine as the log names it ("내장", "Osmosis").
    virtual std::string_view name() const = 0;
    // True when the build reads target.osm: it is written even when the
    // run keeps none, and removed after the build.
    virtual bool reads_osm_file() const = 0;
    // Builds target.map from `parts` (the objects of the OSM file, with its
    // ids), after removing a map an earlier run left there (throws when it
    // cannot). None when no map was written and the log says why. Fills the
    // current item's progress from `progress_from` to 1, works on `threads`
    // threads (0: every core), and on a stop removes what it left and throws
    // RunStopped.
    virtual std::optional<BuiltMap> build(const MapTarget &target, const mapwriter::MapInput &parts,
                                          RunContext &ctx, double progress_from,
                                          unsigned threads) const = 0;

    // What the builder tells at the run's start, after the engine line (may be nothing).
    virtual void announce(const LogFn & /*log*/) const { }

    // The rules of the run's tag mapping: what the map is written with.
    const mapwriter::TagRules &rules() const { return rules_; }

private:
    mapwriter::TagRules rules_;
};

// The verdict on what a build made (none: no map, false at once):
// compared with `parts` and `rules` when both are given, asked to stop with
// the run. A map the verdict removes is noted in ctx.removed_files. True for
// a verified map, which is then at built->final_map (when given): a map that
// cannot be put there is removed, and the log says why.
bool judge_built_map(std::optional<BuiltMap> built, const mapwriter::MapInput *parts,
                     const mapwriter::TagRules *rules, RunContext &ctx);

// Puts the finished work file `work` in place of `file` in one rename. On
// failure logs why (Korean), removes `work` and gives false.
bool put_in_place(const fs::path &work, const fs::path &file, RunContext &ctx);

// Removes the work files (is_work_name) that a run which could not finish
// (the program was killed) left in `dir`, and names them in the log.
void remove_leftover_work_files(const fs::path &dir, RunContext &ctx);

} // namespace vellaro
