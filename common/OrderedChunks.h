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
namespace detail {

// The chunks of run_ordered_chunks on several threads: the workers take the
// chunks in order, at most `window` ahead of those handed on, and leave each
// result (or what its work threw) in the chunk's slot.
template<class Result> class OrderedChunkRun
{
public:
    OrderedChunkRun(std::size_t chunks, unsigned threads)
        : chunks_(chunks)
        , window_(std::size_t(threads) * 4)
        , slots_(window_)
    {
    }
    // Stops and joins the workers however the run is left.
    ~OrderedChunkRun()
    {
        {
            const std::lock_guard lock(m_);
            cancel_ = true;
        }
        changed_.notify_all();
        for (std::thread &t : workers_)
            t.join();
    }
    OrderedChunkRun(const OrderedChunkRun &) = delete;
    OrderedChunkRun &operator=(const OrderedChunkRun &) = delete;

    template<class NewWorker> void start(unsigned threads, NewWorker &new_worker)
    {
        workers_.reserve(threads);
        for (unsigned i = 0; i < threads; ++i)
            workers_.emplace_back([this, &new_worker] { work(new_worker); });
    }

    // Chunk `c`'s result, once it is done; what its work threw is thrown here.
    Result result(std::size_t c)
    {
        std::unique_lock lock(m_);
        Slot &slot = slots_[c % window_];
        changed_.wait(lock, [&] { return slot.done; });
        if (slot.error)
            std::rethrow_exception(slot.error);
        Result r = std::move(*slot.result);
        slot = Slot {};
        return r;
    }

    // One more chunk handed on: room for the workers to take another.
    void handed_on()
    {
        {
            const std::lock_guard lock(m_);
            ++taken_;
        }
        changed_.notify_all();
    }

private:
    struct Slot
    {
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
    };

    template<class NewWorker> void work(NewWorker &new_worker)
    {
        std::function<Result(std::size_t)> work;
        try {
            work = new_worker();
        } catch (...) {
            // Reported as the failure of the first chunk this worker takes.
            const std::exception_ptr failure = std::current_exception();
            work = [failure](std::size_t) -> Result { std::rethrow_exception(failure); };
        }
        std::unique_lock lock(m_);
        while (true) {
            changed_.wait(lock,
                          [&] { return cancel_ || next_ >= chunks_ || next_ < taken_ + window_; });
            if (cancel_ || next_ >= chunks_)
                return;
            const std::size_t c = next_++;
            lock.unlock();
            std::optional<Result> r;
            std::exception_ptr error;
            try {
                r.emplace(work(c));
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            Slot &slot = slots_[c % window_];
            slot.result = std::move(r);
            slot.error = error;
            slot.done = true;
            changed_.notify_all();
        }
    }

    const std::size_t chunks_;
    const std::size_t window_;
    std::vector<Slot> slots_;
    std::mutex m_;
    std::condition_variable changed_;
    std::size_t next_ = 0; // the next chunk a worker takes
    std::size_t taken_ = 0; // chunks handed on
    bool cancel_ = false;
    std::vector<std::thread> workers_;
};

} // namespace detail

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
    detail::OrderedChunkRun<Result> run(chunks, threads);
    run.start(threads, new_worker);
    for (std::size_t c = 0; c < chunks; ++c) {
        Result r = run.result(c);
        take(r, c);
        run.handed_on();
    }
}

} // namespace vellaro
