// The log's words for a failure: the user's data and disk, or the program.
#include "FailureText.h"

#include "Encoding.h"
#include "FeatureTable.h"
#include "IoFailure.h"
#include "MapInput.h"
#include "Paths.h"
#include "ProjHandles.h"

#include <optional>
#include <system_error>

namespace vellaro {

namespace {

// The reason of a failure that lies with the data or the disk; none for a
// fault of the program.
std::optional<std::string> users_fault(const std::exception &e)
{
    // These say in Korean what is wrong and what to do.
    if (dynamic_cast<const ShapefileError *>(&e) || dynamic_cast<const DecodeError *>(&e)
        || dynamic_cast<const ProjError *>(&e) || dynamic_cast<const FileWriteError *>(&e)
        || dynamic_cast<const mapwriter::MapWriteError *>(&e))
        return std::string(e.what());
    if (const auto *f = dynamic_cast<const fs::filesystem_error *>(&e)) {
        const std::string where = f->path1().empty() ? "" : "'" + path_to_utf8(f->path1()) + "': ";
        return where + io_reason(f->code()) + ".";
    }
    if (const auto *s = dynamic_cast<const std::system_error *>(&e))
        return io_reason(s->code()) + ". (" + e.what() + ")";
    return std::nullopt;
}

} // namespace

std::string failure_reason(const std::exception &e)
{
    return users_fault(e).value_or(e.what());
}

std::string failure_line(const std::exception &e)
{
    if (const auto reason = users_fault(e))
        return "❌ " + *reason;
    return std::string("❌ 내부 오류: ") + e.what();
}

} // namespace vellaro
