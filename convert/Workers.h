#pragma once
// The items of a run (files, or the groups of a split file) converted side by
// side by several workers, each with a context of its own, while the front end
// hears one item's lines together and the items in list order.

#include "RunContext.h"

#include <functional>
#include <vector>

namespace vellaro {

// How one item of a batch ended.
enum class ItemEnd {
    NotStarted, // a stop came before a worker took it
    Done, // its work returned (having made its map or not)
    Stopped, // a stop ended its work on the way
};

// Runs `work(index, worker_context)` for every index from 0 to count - 1 on up
// to `jobs` workers and returns when all of them have ended, with how each
// item ended. Every worker has its own GEOS and PROJ contexts and shares the
// run's host, paths, region table and stop flag; no item starts once a stop
// has been asked for. The items share the span [lo, hi] of the run's progress
// bar equally.
//
// An item's log lines reach the host together and in list order: the lines
// of the earliest unfinished item as they come, every later item's when all
// before it have finished. The status line is the earliest unfinished item's.
// Files an item's failed or stopped steps removed and did not log are added
// to ctx.removed_files in list order.
//
// An exception other than RunStopped from an item ends the batch: no item
// starts after it, and the earliest item's exception is thrown here once
// every worker has ended.
// What a batch came to, from how each item ended and whether each item that
// ended made its map (`made`, one entry per item).
struct BatchTally
{
    int converted = 0; // done, map made
    int failed = 0; // done, no map
    int stopped = 0; // ended by a stop on the way
    bool cut_short = false; // some item did not get done: a stop came
};
BatchTally tally_batch(const std::vector<ItemEnd> &ends, const std::vector<char> &made);

// The threads each item's own work (its parts, its tiles) may use while
// `count` items of a batch share `jobs` workers: the cores the batch leaves
// it, at least one. Outputs never depend on it.
unsigned threads_within_item(int jobs, int count);

std::vector<ItemEnd> run_items(RunContext &ctx, int jobs, int count, double lo, double hi,
                               const std::function<void(int index, RunContext &worker)> &work);

} // namespace vellaro
