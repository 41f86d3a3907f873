// The running children of run_child, so that another thread can end them.

#include "ChildRegistry.h"

#include <map>

namespace vellaro {

// Keeps a table of running children, so that one child or all of them can be killed from another
// thread. A child is entered under the start mutex and erased under it once it has ended. A
// ChildStop holds just the child's id, so a stop that comes too late finds no entry and does
// nothing. Where both locks are held, the start mutex is taken before the stop's own mutex; keep
// that order, or two threads can deadlock.
struct ChildStopAccess
{
    static void attach(ChildStop &stop, std::uint64_t id, bool &already_requested)
    {
        std::lock_guard lock(stop.mutex_);
        stop.child_ = id;
        already_requested = stop.requested_;
    }
    static void detach(ChildStop &stop)
    {
        std::lock_guard lock(stop.mutex_);
        stop.child_ = 0;
    }
    static std::uint64_t child(const ChildStop &stop)
    {
        std::lock_guard lock(stop.mutex_);
        return stop.child_;
    }
    static void mark(ChildStop &stop)
    {
        std::lock_guard lock(stop.mutex_);
        stop.requested_ = true;
    }
};

namespace child_registry {

namespace {

struct Entry
{
    Native native;
    bool killed = false;
};

std::map<std::uint64_t, Entry> &running()
{
    static std::map<std::uint64_t, Entry> children;
    return children;
}

void kill(Entry &entry)
{
    entry.killed = true;
    kill_native(entry.native);
}

// Starts at 1 because 0 in a ChildStop means that no child is attached. Guarded by start_mutex.
std::uint64_t next_id = 1;

} // namespace

std::mutex &start_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::uint64_t add(Native native, ChildStop *stop)
{
    const std::uint64_t id = next_id++;
    Entry &entry = running().emplace(id, Entry {native}).first->second;
    if (stop) {
        bool requested = false;
        ChildStopAccess::attach(*stop, id, requested);
        if (requested)
            kill(entry);
    }
    return id;
}

bool remove(std::uint64_t id, ChildStop *stop)
{
    std::lock_guard lock(start_mutex());
    if (stop)
        ChildStopAccess::detach(*stop);
    const auto it = running().find(id);
    if (it == running().end())
        return false;
    const bool killed = it->second.killed;
    running().erase(it);
    return killed;
}

void kill_all()
{
    std::lock_guard lock(start_mutex());
    for (auto &[id, entry] : running())
        kill(entry);
}

} // namespace child_registry

void ChildStop::request()
{
    // Marking comes before reading the id. If add attaches the child after the mark, it sees the
    // request and kills the child itself; if it attached earlier, the id read here is not 0 and
    // the kill happens below. In the other order a child attached in between could escape both.
    ChildStopAccess::mark(*this);
    const std::uint64_t id = ChildStopAccess::child(*this);
    if (id == 0)
        return;
    std::lock_guard lock(child_registry::start_mutex());
    const auto it = child_registry::running().find(id);
    if (it != child_registry::running().end())
        child_registry::kill(it->second);
}

bool ChildStop::requested() const
{
    std::lock_guard lock(mutex_);
    return requested_;
}

void terminate_children()
{
    child_registry::kill_all();
}

} // namespace vellaro
