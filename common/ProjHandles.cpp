#include "ProjHandles.h"

namespace vellaro {

ProjContext::ProjContext()
    : ctx_(proj_context_create())
{
    if (!ctx_)
        throw ProjError("PROJ context could not be created");
    proj_log_level(ctx_, PJ_LOG_NONE);
}

ProjContext::~ProjContext()
{
    proj_context_destroy(ctx_);
}

std::string ProjContext::last_error() const
{
    const int err = proj_context_errno(ctx_);
    const char *text = err ? proj_context_errno_string(ctx_, err) : nullptr;
    return text ? text : "";
}

ProjContext &ProjContext::thread_local_instance()
{
    thread_local ProjContext ctx;
    return ctx;
}

} // namespace vellaro
