#pragma once
// The window as the front end of a conversion run: each request of the worker
// is carried out on the user-interface thread and returns once it has taken
// effect (a message box: once the user has closed it).

#include "ConversionRun.h"

namespace vellaro {

class BatchConverterApp;

class WindowRunHost final : public RunHost
{
public:
    explicit WindowRunHost(BatchConverterApp &app);

    void log(const std::string &msg, LogTag tag) override;
    void set_status(const std::string &text) override;
    void set_progress(int value, int maximum) override;
    void set_progress_busy() override;
    void show_info(const std::string &title, const std::string &text) override;
    void show_end_box(const EndBox &box) override;
    void set_result_folder(const fs::path &folder) override;
    // Frees the inputs, sets the status line to "대기 중..." and empties the
    // progress bar.
    void run_finished() override;

private:
    BatchConverterApp &app_;
};

} // namespace vellaro
