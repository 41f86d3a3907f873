// How a failed step is told in the log.
#include "Failure.h"

#include <exception>

namespace vellaro {

std::string failure_line(std::string_view prefix)
{
    try {
        throw;
    } catch (const std::exception &e) {
        return std::string(prefix) + e.what();
    } catch (...) {
        return std::string(prefix) + "알 수 없는 오류";
    }
}

bool logging_failure(RunContext &ctx, std::string_view prefix, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const RunStopped &) {
        throw;
    } catch (...) {
        ctx.log(failure_line(prefix), LogTag::Error);
    }
    ctx.log_removed_files();
    return false;
}

} // namespace vellaro
