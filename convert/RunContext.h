#pragma once
// What one conversion run works with: its front end, the program folder, the
// region table, the GEOS and PROJ contexts of the thread that uses it, the stop
// flag and the progress bar. The run's thread owns one for the whole run and
// hands it down; each of the run's workers has one of its own, on the same
// paths, region table and stop flag.

#include "ChildProcess.h"
#include "GeosHandles.h"
#include "Log.h"
#include "Paths.h"
#include "ProjHandles.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vellaro {

class RegionTable;

// The box that ends a split run: the information box when every map was made,
// a warning box otherwise. `folder` holds the run's maps.
struct EndBox
{
    std::string title;
    std::string text;
    bool warning = false;
    fs::path folder;
};

// What the run asks of its front end (the window, or the headless command).
// Every call is carried out before it returns, in the order issued.
class RunHost
{
public:
    virtual ~RunHost() = default;
    virtual void log(const std::string &msg, LogTag tag) = 0;
    virtual void set_status(const std::string &text) = 0;
    // Progress of the run: `value` of `maximum` steps (maximum 0 empties the bar).
    virtual void set_progress(int value, int maximum) = 0;
    // A bar that shows work going on without telling how far it is (a map
    // build that reports nothing); the next set_progress ends it.
    virtual void set_progress_busy() { }
    // An information box; returns when the user has closed it.
    virtual void show_info(const std::string &title, const std::string &text) = 0;
    // The box at the end of a split run; returns when the user has closed it.
    virtual void show_end_box(const EndBox &box) { show_info(box.title, box.text); }
    // The folder that receives the run's maps, told once the run knows it.
    virtual void set_result_folder(const fs::path & /*folder*/) { }
    // End-of-run steps: give the run button back, status to "대기 중...".
    virtual void run_finished() = 0;
};

// A front end that only logs, through a LogFn (benchmarks, tools).
class LogOnlyHost final : public RunHost
{
public:
    explicit LogOnlyHost(LogFn log)
        : log_(std::move(log))
    {
    }
    void log(const std::string &msg, LogTag tag) override { log_(msg, tag); }
    void set_status(const std::string &) override { }
    void set_progress(int, int) override { }
    void show_info(const std::string &, const std::string &) override { }
    void run_finished() override { }

private:
    LogFn log_;
};

// Set by the stop button or by the headless command's termination hook; read
// by the run (and all its workers) between their steps. Setting it also ends
// at once every map build running under it, with everything that build
// started. Takes a lock: not for a signal handler itself (the termination
// hook calls on a thread).
class StopFlag
{
public:
    void request();
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    friend class ChildStopEnlisted;
    void enlist(ChildStop &child);
    void discharge(ChildStop &child);

    std::atomic<bool> requested_ {false};
    std::mutex mutex_;
    std::vector<ChildStop *> children_; // one per context that may run a map build
};

// A ChildStop of one context, ended by its StopFlag as long as it lives.
class ChildStopEnlisted
{
public:
    explicit ChildStopEnlisted(StopFlag &flag);
    ~ChildStopEnlisted();
    ChildStopEnlisted(const ChildStopEnlisted &) = delete;
    ChildStopEnlisted &operator=(const ChildStopEnlisted &) = delete;
    ChildStop &get() { return child_; }

private:
    StopFlag &flag_;
    ChildStop child_;
};

// Thrown where a run notices its stop flag; caught once, by the run itself.
// Not a std::exception, so that no handler of ordinary failures takes it.
struct RunStopped
{
};

// The progress bar over a whole run, on a scale of 0 to 1. The run sets the
// part of the bar that the current item (a file, a region) fills; the steps
// of that item report how far within it they are.
class RunProgress
{
public:
    static constexpr int kScale = 1000;

    explicit RunProgress(RunHost &host)
        : host_(host)
    {
    }
    // The current item is the `index`-th (from 0) of `count` equal parts of
    // the span [lo, hi] of the run.
    void enter_item(int index, int count, double lo = 0.0, double hi = 1.0);
    double item_begin() const { return lo_; }
    double item_end() const { return hi_; }
    // `fraction` (0 to 1) of the current item done.
    void within_item(double fraction);
    // The current item goes on without telling how far it is.
    void busy();

private:
    RunHost &host_;
    double lo_ = 0.0;
    double hi_ = 1.0;
    int shown_ = -1; // the value the bar shows; -1: none or busy
};

class RunContext
{
public:
    RunContext(RunHost &host, const AppPaths &paths, const RegionTable &regions,
               std::shared_ptr<StopFlag> stop = std::make_shared<StopFlag>());
    RunContext(const RunContext &) = delete;
    RunContext &operator=(const RunContext &) = delete;

    void log(const std::string &msg, LogTag tag) const { host.log(msg, tag); }
    const LogFn &log_fn() const { return log_fn_; }
    bool stop_requested() const { return stop->requested(); }
    // The one question every long step of the run asks now and then: false
    // once a stop has been asked for. A map step told no ends with
    // mapwriter::Stopped, which stopping_with_map (MapOutput.h) turns into
    // RunStopped; the other steps ask through check_stop.
    std::function<bool()> keep_going() const
    {
        return [this] { return !stop_requested(); };
    }
    // What this context's map build hands to run_child: the stop flag ends it.
    ChildStop &child_stop() { return child_stop_.get(); }
    // Throws RunStopped when a stop has been asked for.
    void check_stop() const;
    // Logs the files that failed or stopped steps removed unfinished (see
    // UnfinishedFiles) since the last call, in one line, and forgets them.
    void log_removed_files();

    RunHost &host;
    const AppPaths &paths;
    const RegionTable &regions;
    GeosContext geos;
    ProjContext proj;
    const std::shared_ptr<StopFlag> stop;
    RunProgress progress;
    // Unfinished files removed by failed or stopped steps, not yet logged.
    std::vector<fs::path> removed_files;

private:
    LogFn log_fn_;
    ChildStopEnlisted child_stop_;
};

} // namespace vellaro
