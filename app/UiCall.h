#pragma once
// Carrying a request out on the user-interface thread from any thread.

#include <QObject>
#include <QThread>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vellaro {

// Posts `request` to the event queue of `context`'s thread and blocks the
// calling thread until it has been carried out there; rethrows what it threw.
// Requests are carried out one at a time, in the order they were posted.
// If the event loop never gets to the request (the program is closing), the
// caller stays blocked: it must not run on into the teardown.
void post_and_wait(QObject *context, const std::function<void()> &request);

// On `context`'s own thread the request runs at once; from any other thread it
// goes through post_and_wait. Gives the request's result.
template<typename F>
auto run_on_ui_thread(QObject *context, F &&request) -> std::invoke_result_t<F &>
{
    using Result = std::invoke_result_t<F &>;
    if (QThread::currentThread() == context->thread())
        return request();
    if constexpr (std::is_void_v<Result>) {
        post_and_wait(context, [&request] { request(); });
    } else {
        std::optional<Result> result;
        post_and_wait(context, [&request, &result] { result.emplace(request()); });
        return std::move(*result);
    }
}

} // namespace vellaro
