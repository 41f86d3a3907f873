#pragma once
// The front end of the headless command: log lines on standard output, in
// their tag's colour on a terminal; no status line, bar or boxes.

#include "RunContext.h"

namespace vellaro::cli {

class ConsoleHost : public RunHost
{
public:
    ConsoleHost();
    void log(const std::string &msg, LogTag tag) override;
    void set_status(const std::string &) override { }
    void set_progress(int, int) override { }
    void show_info(const std::string &, const std::string &) override { } // answered at once
    void run_finished() override;

private:
    bool colour_;
};

} // namespace vellaro::cli
