#pragma once
// PROJ context per thread and RAII owner for PJ objects.

#include <proj.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace vellaro {

struct ProjError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct PjDeleter
{
    void operator()(PJ *p) const
    {
        if (p)
            proj_destroy(p);
    }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

class ProjContext
{
public:
    ProjContext();
    ~ProjContext();
    ProjContext(const ProjContext &) = delete;
    ProjContext &operator=(const ProjContext &) = delete;

    PJ_CONTEXT *get() const { return ctx_; }
    std::string last_error() const;

    static ProjContext &thread_local_instance();

    // An object made on this context by `make` the first time `key` is asked
    // for, and kept while the context lives (a run's worker transforms
    // hundreds of regions from the same system).
    PJ *kept(const std::string &key, const std::function<PjPtr()> &make) const;

private:
    PJ_CONTEXT *ctx_ = nullptr;
    mutable std::map<std::string, PjPtr> kept_;
};

} // namespace vellaro
