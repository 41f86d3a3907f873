// The items of a run converted side by side: the workers, and the gate that
// keeps their log lines in list order.

#include "Workers.h"

#include "OrderedChunks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vellaro {

namespace {

// What the workers tell the front end passes here. Every call on the host is
// made under one lock, so that the host hears one call at a time.
class ItemGate
{
public:
    ItemGate(RunHost &host, int count, double lo, double hi, bool single_worker)
        : host_(host)
        , items_(static_cast<std::size_t>(count))
        , lo_(lo)
        , hi_(hi)
        , single_worker_(single_worker)
    {
    }

    void log(int item, const std::string &msg, LogTag tag)
    {
        const std::lock_guard lock(mutex_);
        if (item == earliest_)
            host_.log(msg, tag);
        else
            at(item).lines.emplace_back(msg, tag);
    }

    void status(int item, const std::string &text)
    {
        const std::lock_guard lock(mutex_);
        Item &it = at(item);
        it.status = text;
        it.status_shown = item == earliest_;
        if (it.status_shown)
            host_.set_status(text);
    }

    void progress(int item, double fraction)
    {
        const std::lock_guard lock(mutex_);
        set_fraction(item, fraction);
    }

    // A bar that tells nothing says nothing true of several items at once.
    void busy(int item)
    {
        const std::lock_guard lock(mutex_);
        if (single_worker_ && item == earliest_) {
            shown_ = -1;
            host_.set_progress_busy();
        }
    }

    void pass_on(const std::function<void(RunHost &)> &call)
    {
        const std::lock_guard lock(mutex_);
        call(host_);
    }

    // The item's lines are complete: when it is the earliest unfinished
    // one, the lines the next items have kept follow it.
    void finish(int item)
    {
        const std::lock_guard lock(mutex_);
        at(item).finished = true;
        set_fraction(item, 1.0);
        if (item == earliest_)
            release();
    }

    // Once every worker has ended: whatever is still kept, in list order.
    void flush()
    {
        const std::lock_guard lock(mutex_);
        for (; earliest_ < static_cast<int>(items_.size()); ++earliest_)
            show(at(earliest_));
    }

private:
    struct Item
    {
        std::vector<std::pair<std::string, LogTag>> lines;
        std::string status;
        bool status_shown = false;
        bool finished = false;
        double fraction = 0.0;
    };

    Item &at(int item) { return items_.at(static_cast<std::size_t>(item)); }

    void show(Item &it)
    {
        if (!it.status.empty() && !it.status_shown) {
            it.status_shown = true;
            host_.set_status(it.status);
        }
        std::vector<std::pair<std::string, LogTag>> lines;
        lines.swap(it.lines);
        for (const auto &[msg, tag] : lines)
            host_.log(msg, tag);
    }

    // Moves on from a finished earliest item, showing what each next one
    // kept, up to the first that is still at work (whose lines then go
    // straight through).
    void release()
    {
        while (earliest_ < static_cast<int>(items_.size()) && at(earliest_).finished) {
            ++earliest_;
            if (earliest_ < static_cast<int>(items_.size()))
                show(at(earliest_));
        }
    }

    void set_fraction(int item, double fraction)
    {
        Item &it = at(item);
        const double f = std::clamp(fraction, 0.0, 1.0);
        done_ += f - it.fraction;
        it.fraction = f;
        const double whole = items_.empty() ? 1.0 : done_ / static_cast<double>(items_.size());
        const int value = static_cast<int>(
            std::lround((lo_ + (hi_ - lo_) * std::clamp(whole, 0.0, 1.0)) * RunProgress::kScale));
        if (value == shown_)
            return;
        shown_ = value;
        host_.set_progress(value, RunProgress::kScale);
    }

    std::mutex mutex_;
    RunHost &host_;
    std::vector<Item> items_;
    int earliest_ = 0; // the earliest item not finished
    double lo_;
    double hi_;
    bool single_worker_;
    double done_ = 0.0; // the items' fractions added up
    int shown_ = -1;
};

// The host a worker's context talks to: everything goes through the gate,
// marked with the item the worker is at.
class WorkerHost final : public RunHost
{
public:
    explicit WorkerHost(ItemGate &gate)
        : gate_(gate)
    {
    }
    void log(const std::string &msg, LogTag tag) override { gate_.log(item, msg, tag); }
    void set_status(const std::string &text) override { gate_.status(item, text); }
    void set_progress(int value, int maximum) override
    {
        gate_.progress(item, maximum > 0 ? double(value) / double(maximum) : 0.0);
    }
    void set_progress_busy() override { gate_.busy(item); }
    void show_info(const std::string &title, const std::string &text) override
    {
        gate_.pass_on([&](RunHost &h) { h.show_info(title, text); });
    }
    void show_end_box(const EndBox &box) override
    {
        gate_.pass_on([&](RunHost &h) { h.show_end_box(box); });
    }
    void set_result_folder(const fs::path &folder) override
    {
        gate_.pass_on([&](RunHost &h) { h.set_result_folder(folder); });
    }
    // The run ends once, on the run's own context.
    void run_finished() override { }

    int item = 0;

private:
    ItemGate &gate_;
};

// What the workers of one batch share.
struct Batch
{
    Batch(RunContext &run_ctx, int n, double lo, double hi, bool single_worker,
          const std::function<void(int, RunContext &)> &item_work)
        : ctx(run_ctx)
        , count(n)
        , gate(run_ctx.host, n, lo, hi, single_worker)
        , work(item_work)
        , ends(static_cast<std::size_t>(n), ItemEnd::NotStarted)
        , errors(static_cast<std::size_t>(n))
        , removed(static_cast<std::size_t>(n))
    {
    }

    RunContext &ctx;
    const int count;
    ItemGate gate;
    const std::function<void(int, RunContext &)> &work;
    std::atomic<int> next {0};
    std::atomic<bool> abandoned {false}; // an item threw: no further item starts
    // One slot per item, each written by the one worker that takes the item.
    std::vector<ItemEnd> ends;
    std::vector<std::exception_ptr> errors;
    std::vector<std::vector<fs::path>> removed;
    // A failure of a worker outside any item (its context could not be made).
    std::mutex failure_mutex;
    std::exception_ptr failure;
};

void run_one(Batch &b, WorkerHost &host, RunContext &worker, int i)
{
    const auto slot = static_cast<std::size_t>(i);
    host.item = i;
    try {
        worker.progress.enter_item(0, 1);
        b.work(i, worker);
        b.ends[slot] = ItemEnd::Done;
    } catch (const RunStopped &) {
        b.ends[slot] = ItemEnd::Stopped;
    } catch (...) {
        // Thrown again by run_items, on the run's own thread.
        b.errors[slot] = std::current_exception();
        b.ends[slot] = ItemEnd::Done;
        b.abandoned = true;
    }
    b.removed[slot] = std::move(worker.removed_files);
    worker.removed_files.clear();
    b.gate.finish(i);
}

// A worker's thread: takes the next item until none is left, a stop is asked
// for or an item has thrown. Lets nothing escape.
void worker_main(Batch &b) noexcept
{
    try {
        WorkerHost host(b.gate);
        RunContext worker(host, b.ctx.paths, b.ctx.regions, b.ctx.stop);
        while (!b.abandoned && !worker.stop_requested()) {
            const int i = b.next.fetch_add(1);
            if (i >= b.count)
                return;
            run_one(b, host, worker, i);
        }
    } catch (...) {
        const std::lock_guard lock(b.failure_mutex);
        if (!b.failure)
            b.failure = std::current_exception();
        b.abandoned = true;
    }
}

} // namespace

BatchTally tally_batch(const std::vector<ItemEnd> &ends, const std::vector<char> &made)
{
    BatchTally t;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (ends[i] == ItemEnd::Done && made.at(i) != 0)
            ++t.converted;
        else if (ends[i] == ItemEnd::Done)
            ++t.failed;
        else if (ends[i] == ItemEnd::Stopped)
            ++t.stopped;
        t.cut_short |= ends[i] != ItemEnd::Done;
    }
    return t;
}

unsigned threads_within_item(int jobs, int count)
{
    const int side_by_side = std::max(1, std::min(jobs, count));
    return static_cast<unsigned>(std::max(1, jobs / side_by_side));
}

std::vector<ItemEnd> run_items(RunContext &ctx, int jobs, int count, double lo, double hi,
                               const std::function<void(int, RunContext &)> &work)
{
    if (count <= 0)
        return {};
    const int workers = std::clamp(jobs, 1, count);
    Batch batch(ctx, count, lo, hi, workers == 1, work);
    {
        std::vector<std::jthread> threads;
        threads.reserve(static_cast<std::size_t>(workers));
        try {
            for (int w = 0; w < workers; ++w)
                threads.emplace_back([&batch] { worker_main(batch); });
        } catch (...) {
            batch.abandoned = true; // the threads started end after their item, joined here
            throw;
        }
    } // every worker joined
    batch.gate.flush();
    for (std::vector<fs::path> &files : batch.removed)
        ctx.removed_files.insert(ctx.removed_files.end(), files.begin(), files.end());
    for (const std::exception_ptr &e : batch.errors)
        if (e)
            std::rethrow_exception(e);
    if (batch.failure)
        std::rethrow_exception(batch.failure);
    return batch.ends;
}

} // namespace vellaro
