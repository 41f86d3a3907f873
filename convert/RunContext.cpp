// What a run and each of its workers work with: host, paths, regions, contexts, stop flag,
// progress.

#include "RunContext.h"

#include <algorithm>
#include <cmath>

namespace vellaro {

void StopFlag::request()
{
    requested_.store(true, std::memory_order_relaxed);
    const std::lock_guard lock(mutex_);
    for (ChildStop *child : children_)
        child->request();
}

void StopFlag::enlist(ChildStop &child)
{
    const std::lock_guard lock(mutex_);
    children_.push_back(&child);
    // A stop asked for already ends the child as soon as it starts.
    if (requested())
        child.request();
}

void StopFlag::discharge(ChildStop &child)
{
    const std::lock_guard lock(mutex_);
    std::erase(children_, &child);
}

ChildStopEnlisted::ChildStopEnlisted(StopFlag &flag)
    : flag_(flag)
{
    flag_.enlist(child_);
}

ChildStopEnlisted::~ChildStopEnlisted()
{
    flag_.discharge(child_);
}

void RunProgress::enter_item(int index, int count, double lo, double hi)
{
    const double width = count > 0 ? (hi - lo) / count : 0.0;
    lo_ = lo + width * index;
    hi_ = lo_ + width;
    within_item(0.0);
}

void RunProgress::within_item(double fraction)
{
    const double at = lo_ + (hi_ - lo_) * std::clamp(fraction, 0.0, 1.0);
    const int value = static_cast<int>(std::lround(at * kScale));
    // Steps report often; the front end hears only what moves the bar.
    if (value == shown_)
        return;
    shown_ = value;
    host_.set_progress(value, kScale);
}

void RunProgress::busy()
{
    shown_ = -1;
    host_.set_progress_busy();
}

RunContext::RunContext(RunHost &run_host, const AppPaths &app_paths,
                       const RegionTable &region_table, std::shared_ptr<StopFlag> stop_flag)
    : host(run_host)
    , paths(app_paths)
    , regions(region_table)
    , stop(stop_flag ? std::move(stop_flag) : std::make_shared<StopFlag>())
    , progress(run_host)
    , log_fn_([&run_host](const std::string &msg, LogTag tag) { run_host.log(msg, tag); })
    , child_stop_(*stop)
{
}

void RunContext::check_stop() const
{
    if (stop_requested())
        throw RunStopped {};
}

void RunContext::log_removed_files()
{
    if (removed_files.empty())
        return;
    std::string names;
    for (const fs::path &p : removed_files)
        names += (names.empty() ? "" : ", ") + path_to_utf8(p.filename());
    removed_files.clear();
    log("   🧹 완성되지 않은 파일을 지웠습니다: " + names, LogTag::Warn);
}

} // namespace vellaro
