#pragma once
// GDAL's messages of one operation, kept for the operation's own error text.

#include <cpl_error.h>

#include <string>

namespace vellaro {

// Routes GDAL's messages of this thread away from stderr while alive and
// keeps the first warning or error that arrives, for the caller's message.
class GdalMessages
{
public:
    GdalMessages()
    {
        CPLErrorReset();
        CPLPushErrorHandlerEx(&GdalMessages::handler, this);
    }
    ~GdalMessages() { CPLPopErrorHandler(); }
    GdalMessages(const GdalMessages &) = delete;
    GdalMessages &operator=(const GdalMessages &) = delete;

    // Any warning or failure since the last clear().
    bool has_message() const { return !first_.empty(); }
    // A failure (not just a warning) since the last clear().
    bool has_failure() const { return failed_; }
    const std::string &first() const { return first_; }
    void clear()
    {
        first_.clear();
        failed_ = false;
    }
    // The first message, or else `fallback`.
    std::string text(const std::string &fallback) const
    {
        return first_.empty() ? fallback : first_;
    }

private:
    static void CPL_STDCALL handler(CPLErr cls, CPLErrorNum, const char *msg)
    {
        auto *self = static_cast<GdalMessages *>(CPLGetErrorHandlerUserData());
        if (!self || cls < CE_Warning)
            return;
        // A failure's text wins over an earlier warning's.
        if (self->first_.empty() || (cls >= CE_Failure && !self->failed_))
            self->first_ = msg && *msg ? msg : "unknown GDAL failure";
        if (cls >= CE_Failure)
            self->failed_ = true;
    }
    std::string first_;
    bool failed_ = false;
};

} // namespace vellaro
