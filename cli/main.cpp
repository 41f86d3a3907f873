// vellaro-convert: the conversion run without a window, for servers, scripts
// and machines without a display. Same code, same program folder, same log lines.

#include "BundledData.h"
#include "Command.h"
#include "Console.h"
#include "ProgramFolder.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv)
{
    using namespace vellaro;
    prepare_console();
    use_bundled_data(program_folder());
    try {
        return cli::run_command(utf8_arguments(argc, argv));
    } catch (const std::exception &e) {
        std::cerr << "vellaro-convert: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "vellaro-convert: 알 수 없는 오류\n";
    }
    return cli::kExitFailed;
}
