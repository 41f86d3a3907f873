#pragma once
// How a failed step is told in the log: the one way from an exception to its
// line, and the step run under it.

#include "RunContext.h"

#include <functional>
#include <string>
#include <string_view>

namespace vellaro {

// The prefix of a failed file conversion's line ("❌ 내부 오류: ...").
inline constexpr std::string_view kFileFailure = "❌ 내부 오류: ";
// The prefix of the run's own failure, an input file of a split run or one of
// its split files ("❌ 오류: ...").
inline constexpr std::string_view kRunFailure = "❌ 오류: ";

// The failure being handled (call it inside a catch block) as its log line:
// `prefix` and what the exception says ("알 수 없는 오류" for one that says nothing).
std::string failure_line(std::string_view prefix);

// Runs `step`. When it fails (anything but RunStopped, which passes on), logs
// failure_line(prefix) and the files the step left unfinished, and gives false.
bool logging_failure(RunContext &ctx, std::string_view prefix, const std::function<void()> &step);

} // namespace vellaro
