// Items converted side by side: the front end hears each item's lines
// together and in list order, however the workers' work interleaves.

#include "ProgramFolder.h"
#include "RegionTable.h"
#include "TestSupport.h"
#include "Workers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

using namespace vellaro;
using vellaro::test::RecordingHost;

namespace {

const RegionTable kNoRegions;

// One item waits for a signal another item gives.
class Signal
{
public:
    void give()
    {
        const std::lock_guard lock(mutex_);
        given_ = true;
        cv_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return given_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool given_ = false;
};

} // namespace

TEST(Workers, AFinishedItemsLinesWaitForTheEarlierItem)
{
    const fs::path dir = vellaro::test::scratch_dir("workers_order");
    RecordingHost host;
    RunContext ctx(host, AppPaths::under(dir), kNoRegions);
    Signal second_done;
    // Item 0 writes its lines only once item 1 has written all of its own.
    const auto ends = run_items(ctx, 2, 3, 0.0, 1.0, [&](int i, RunContext &w) {
        if (i == 0)
            second_done.wait();
        w.host.set_status("item " + std::to_string(i));
        w.log("item " + std::to_string(i) + " a", LogTag::Info);
        w.log("item " + std::to_string(i) + " b", LogTag::Warn);
        if (i == 1)
            second_done.give();
    });
    EXPECT_EQ(ends, std::vector<ItemEnd>(3, ItemEnd::Done));
    EXPECT_EQ(host.messages(),
              (std::vector<std::string> {"item 0 a", "item 0 b", "item 1 a", "item 1 b", "item 2 a",
                                         "item 2 b"}));
    EXPECT_EQ(host.lines[1].tag, LogTag::Warn);
    EXPECT_EQ(host.statuses, (std::vector<std::string> {"item 0", "item 1", "item 2"}));
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.back(), std::make_pair(RunProgress::kScale, RunProgress::kScale));
}

TEST(Workers, AnItemsFailureIsThrownOnceEveryWorkerHasEnded)
{
    const fs::path dir = vellaro::test::scratch_dir("workers_failure");
    RecordingHost host;
    RunContext ctx(host, AppPaths::under(dir), kNoRegions);
    Signal second_started;
    Signal first_failed;
    EXPECT_THROW(run_items(ctx, 2, 2, 0.0, 1.0,
                           [&](int i, RunContext &w) {
                               if (i == 1) {
                                   second_started.give();
                                   first_failed.wait();
                                   w.log("item 1", LogTag::Info);
                                   return;
                               }
                               second_started.wait();
                               w.log("item 0", LogTag::Info);
                               first_failed.give();
                               throw std::runtime_error("item 0 failed");
                           }),
                 std::runtime_error);
    // The other worker finished its item before the failure was thrown here.
    EXPECT_EQ(host.messages(), (std::vector<std::string> {"item 0", "item 1"}));
}

TEST(Workers, AStopEndsEveryRunningItem)
{
    const fs::path dir = vellaro::test::scratch_dir("workers_stop_all");
    RecordingHost host;
    RunContext ctx(host, AppPaths::under(dir), kNoRegions);
    Signal second_started;
    const auto ends = run_items(ctx, 2, 3, 0.0, 1.0, [&](int i, RunContext &w) {
        if (i == 0) {
            second_started.wait();
            ctx.stop->request();
        } else {
            second_started.give();
        }
        while (true)
            w.check_stop(); // what every step does between its rows
    });
    EXPECT_EQ(ends,
              (std::vector<ItemEnd> {ItemEnd::Stopped, ItemEnd::Stopped, ItemEnd::NotStarted}));
}

TEST(Workers, AStopEndsTheRunningItemsAndStartsNoOther)
{
    const fs::path dir = vellaro::test::scratch_dir("workers_stop");
    RecordingHost host;
    RunContext ctx(host, AppPaths::under(dir), kNoRegions);
    const auto ends = run_items(ctx, 1, 3, 0.0, 1.0, [&](int i, RunContext &w) {
        w.log("item " + std::to_string(i), LogTag::Info);
        w.removed_files.push_back(dir / ("half_" + std::to_string(i)));
        if (i == 1)
            ctx.stop->request();
        w.check_stop();
    });
    EXPECT_EQ(ends, (std::vector<ItemEnd> {ItemEnd::Done, ItemEnd::Stopped, ItemEnd::NotStarted}));
    EXPECT_EQ(host.messages(), (std::vector<std::string> {"item 0", "item 1"}));
    // What the items left unfinished reaches the run, to be logged with the stop.
    EXPECT_EQ(ctx.removed_files, (std::vector<fs::path> {dir / "half_0", dir / "half_1"}));
}

// The default worker count follows the cores the process may use, not the
// machine's: a run confined to fewer cores starts no more workers or threads.
TEST(Workers, TheDefaultCountIsTheCoresTheProcessMayUse)
{
    if (std::system("taskset -c 0 true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no taskset to narrow the affinity with";
    const std::string probe = path_to_utf8(program_folder() / "jobs_probe");
    for (const char *cores : {"0", "0,1"}) {
        const auto [status, out] = vellaro::test::run_command(
            std::string("taskset -c ") + cores + " " + vellaro::test::sh_quote(probe));
        ASSERT_EQ(status, 0) << out;
        const std::string n = cores[1] ? "2" : "1";
        EXPECT_EQ(out, std::string("jobs=").append(n).append(" threads=").append(n).append("\n"))
            << "taskset -c " << cores;
    }
}
