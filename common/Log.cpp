// Log lines and the sink every subsystem reports through.

#include "Log.h"

namespace vellaro {

std::string_view tag_name(LogTag tag)
{
    switch (tag) {
    case LogTag::Info:
        return "INFO";
    case LogTag::Warn:
        return "WARN";
    case LogTag::Error:
        return "ERROR";
    case LogTag::Debug:
        return "DEBUG";
    case LogTag::None:
        break;
    }
    return {};
}

} // namespace vellaro
