#pragma once
// The one catch ladder of a failed step: the failure in flight turned into
// its log line (in the words of FailureText.h), and a step run under it.

#include "FailureText.h"
#include "RunContext.h"

#include <functional>
#include <string>

namespace vellaro {

// Where a failure ends a step, which decides how its line begins.
enum class FailureScope {
    File, // a file's (or a group's) conversion: "❌ {reason}", "❌ 내부 오류: ..." for the program's
          // own
    Run, // the run itself, an input file of a split run, a split file: "❌ 오류: {reason}"
};

// The failure being handled (call it inside a catch block) as its log line;
// a throw that is no std::exception is "알 수 없는 오류".
std::string caught_failure_line(FailureScope scope);

// Runs `step`. When it fails (anything but RunStopped, which passes on), logs
// caught_failure_line(scope) and the files the step left unfinished, and
// gives false.
bool logging_failure(RunContext &ctx, FailureScope scope, const std::function<void()> &step);

} // namespace vellaro
