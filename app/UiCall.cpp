// Posting a request to the user-interface thread and waiting for its answer.

#include "UiCall.h"

#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vellaro {

namespace {

struct PendingCall
{
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
};

} // namespace

void post_and_wait(QObject *context, const std::function<void()> &request)
{
    auto pending = std::make_shared<PendingCall>();
    // `request` lives on the caller's stack, which stays put while it waits.
    const std::function<void()> *call = &request;
    QMetaObject::invokeMethod(
        context,
        [pending, call] {
            std::exception_ptr error;
            try {
                (*call)();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(pending->mutex);
                pending->error = error;
                pending->done = true;
            }
            pending->cv.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(pending->mutex);
    pending->cv.wait(lock, [&] { return pending->done; });
    if (pending->error)
        std::rethrow_exception(pending->error);
}

} // namespace vellaro
