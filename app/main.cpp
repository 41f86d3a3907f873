// Vellaro Converter: the window program. It takes no arguments.

#include "BatchConverterApp.h"
#include "BundledData.h"
#include "ChildProcess.h"
#include "Paths.h"
#include "Startup.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication qt_app(argc, argv);

    vellaro::use_bundled_data(vellaro::program_folder());
    const bool HAS_GEOMETRY = vellaro::geometry_engine_available();
    const vellaro::AppPaths paths = vellaro::AppPaths::of_program(vellaro::program_folder());
    vellaro::install_qt_korean_translation(vellaro::program_folder());

    // Asked by the system to end (SIGTERM, SIGHUP, logging off): no build
    // outlives the window.
    vellaro::on_termination_request([](int sig) { vellaro::end_program(128 + sig); });

    QWidget root;
    vellaro::BatchConverterApp app(&root, paths, HAS_GEOMETRY);
    root.show();
    const int exit_code = QApplication::exec();

    // A run still going on does not hold the program open.
    vellaro::end_program(exit_code);
}
