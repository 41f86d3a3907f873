#pragma once
// What the log says of a failure: faults of the user's data and places (a
// damaged or incomplete shapefile, an unknown coordinate system, a full disk,
// a read-only folder) in Korean with what to do; "내부 오류" only for faults
// of the program.

#include <exception>
#include <string>

namespace vellaro {

// The text of a failure: its reason in the user's words for a fault of the
// data or the disk, else what() as it stands.
std::string failure_reason(const std::exception &e);

// The line a file's failed conversion logs: "❌ {reason}" for a fault of the
// data or the disk, "❌ 내부 오류: {what}" for a fault of the program.
std::string failure_line(const std::exception &e);

} // namespace vellaro
