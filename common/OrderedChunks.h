#pragma once
// Work on numbered chunks spread over worker threads, results taken in chunk order.

#include "Cores.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vellaro {

// The number of threads a step (or a run's workers) may use: `wanted`, or
// for 0 one for every core this process may run on.
inline unsigned worker_count(unsigned wanted)
{
    if (wanted > 0)
        return wanted;
    return usable_cores();
}

// Runs `chunks` pieces of work and hands each result to `take` in chunk
// order, on the calling thread. `new_worker` is called once on each worker
// thread and gives that thread's work function (which holds the thread's own
// state, such as its GEOS context); the work function turns a chunk number
// into a Result. With one thread everything runs on the calling thread, one
// chunk after the other.
//
// What a work function throws is thrown here when its chunk's turn comes, as
// if the chunks had run one after the other; what `take` throws passes at
// once. Either way the workers are stopped and joined first. At most a few
// chunks per thread are done ahead of `take`, so the results in flight stay
// few.
template<class Result, class NewWorker, class Take>
void run_ordered_chunks(std::size_t chunks, unsigned threads, NewWorker &&new_worker, Take &&take)
{
    threads = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, threads), chunks));
    if (threads <= 1) {
        if (chunks == 0)
            return;
        auto work = new_worker();
        for (std::size_t c = 0; c < chunks; ++c) {
            Result r = work(c);
            take(r, c);
        }
        return;
    }

    struct Slot
    {
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
    };
    const std::size_t window = std::size_t(threads) * 4;
    std::vector<Slot> slots(window);
    std::mutex m;
    std::condition_variable changed;
    std::size_t next = 0; // the next chunk a worker takes
    std::size_t taken = 0; // chunks handed to `take`
    bool cancel = false;

    const auto worker_loop = [&] {
        std::function<Result(std::size_t)> work;
        try {
            work = new_worker();
        } catch (...) {
            // Reported as the failure of the first chunk this worker takes.
            const std::exception_ptr failure = std::current_exception();
            work = [failure](std::size_t) -> Result { std::rethrow_exception(failure); };
        }
        std::unique_lock lock(m);
        while (true) {
            changed.wait(lock, [&] { return cancel || next >= chunks || next < taken + window; });
            if (cancel || next >= chunks)
                return;
            const std::size_t c = next++;
            lock.unlock();
            std::optional<Result> r;
            std::exception_ptr error;
            try {
                r.emplace(work(c));
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            Slot &slot = slots[c % window];
            slot.result = std::move(r);
            slot.error = error;
            slot.done = true;
            changed.notify_all();
        }
    };

    std::vector<std::thread> workers;
    // Stops and joins the workers however this function is left.
    struct Joiner
    {
        std::vector<std::thread> &workers;
        std::mutex &m;
        std::condition_variable &changed;
        bool &cancel;
        ~Joiner()
        {
            {
                const std::lock_guard lock(m);
                cancel = true;
            }
            changed.notify_all();
            for (std::thread &t : workers)
                t.join();
        }
    } joiner {workers, m, changed, cancel};
    workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back(worker_loop);

    for (std::size_t c = 0; c < chunks; ++c) {
        std::optional<Result> r;
        {
            std::unique_lock lock(m);
            Slot &slot = slots[c % window];
            changed.wait(lock, [&] { return slot.done; });
            if (slot.error)
                std::rethrow_exception(slot.error);
            r = std::move(slot.result);
            slot = Slot {};
        }
        take(*r, c);
        {
            const std::lock_guard lock(m);
            ++taken;
        }
        changed.notify_all();
    }
}

} // namespace vellaro
