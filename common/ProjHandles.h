#pragma once
// PROJ context per thread and RAII owner for PJ objects.

#include <proj.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vellaro {

struct ProjError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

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

private:
    PJ_CONTEXT *ctx_ = nullptr;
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

} // namespace vellaro
