// The one catch ladder of a failed step.
#include "Failure.h"

#include <exception>

namespace vellaro {

// Rethrows the exception in flight to sort it by type. Outside a catch block the bare throw would
// end the program.
std::string caught_failure_line(FailureScope scope)
{
    try {
        throw;
    } catch (const std::exception &e) {
        return scope == FailureScope::File ? failure_line(e) : "❌ 오류: " + failure_reason(e);
    } catch (...) {
        return scope == FailureScope::File ? "❌ 내부 오류: 알 수 없는 오류"
                                           : "❌ 오류: 알 수 없는 오류";
    }
}

bool logging_failure(RunContext &ctx, FailureScope scope, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const RunStopped &) {
        // Has to stand before the catch-all, or a stop would be logged as an error and reported as
        // false.
        throw;
    } catch (...) {
        ctx.log(caught_failure_line(scope), LogTag::Error);
    }
    ctx.log_removed_files();
    return false;
}

} // namespace vellaro
