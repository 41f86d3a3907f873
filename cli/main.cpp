// vellaro-convert: the conversion run without a window, for servers, scripts
// and machines without a display. Same code, same program folder, same log lines.

#include "BundledData.h"
#include "Command.h"
#include "CommandLine.h"
#include "Console.h"
#include "PathText.h"
#include "ProgramFolder.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Opened from Explorer, the command has a console window of its own that
// closes with it: it says what it is, how to use it and where the window
// program is, and keeps the window open until a key is pressed.
int explain_opened_by_double_click()
{
    using namespace vellaro;
    const std::string usage = cli::usage_text();
    write_to_console("vellaro-convert는 명령 프롬프트와 스크립트(.bat)에서 쓰는 명령입니다.\n\n"
                     + usage.substr(0, usage.find('\n'))
                     + "\n  예: vellaro-convert \"D:\\지적도\\서울\"\n"
                       "  모든 옵션: vellaro-convert --help\n\n"
                       "창에서 변환하려면 창 프로그램을 여세요:\n  "
                     + path_to_utf8(program_folder() / executable_file_name("vellaro"))
                     + "\n\n아무 키나 누르면 이 창이 닫힙니다.\n");
    wait_for_key();
    return cli::kExitUsage;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace vellaro;
    prepare_console();
    use_bundled_data(program_folder());
    try {
        const std::vector<std::string> args = utf8_arguments(argc, argv);
        if (args.empty() && console_is_own_window())
            return explain_opened_by_double_click();
        return cli::run_command(args);
    } catch (const std::exception &e) {
        std::cerr << "vellaro-convert: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "vellaro-convert: 알 수 없는 오류\n";
    }
    return cli::kExitFailed;
}
