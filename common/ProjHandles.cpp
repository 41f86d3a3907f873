// PROJ contexts and the owner of PJ objects.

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
    kept_.clear(); // objects go before their context
    proj_context_destroy(ctx_);
}

PJ *ProjContext::kept(const std::string &key, const std::function<PjPtr()> &make) const
{
    auto it = kept_.find(key);
    if (it == kept_.end())
        it = kept_.emplace(key, make()).first;
    return it->second.get();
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
