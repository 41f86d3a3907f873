// Vellaro Converter: the window program. It takes no arguments.

#include "BatchConverterApp.h"
#include "BundledData.h"
#include "ChildProcess.h"
#include "Desktop.h"
#include "Paths.h"
#include "Startup.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

// Without a display Qt would stop the program with an abort and advice to
// reinstall it: say instead what the window needs, and what works without one.
constexpr const char *kNoDesktop
    = "vellaro: 창을 띄울 데스크톱이 없습니다 (DISPLAY, WAYLAND_DISPLAY가 비어 있습니다).\n"
      "  데스크톱에서 실행하거나, 화면 없이 창을 그리려면 QT_QPA_PLATFORM=offscreen을 주세요.\n"
      "  화면 없는 서버에서는 명령 vellaro-convert로 변환하세요 (vellaro-convert --help).\n"
      "vellaro: the window needs a desktop (DISPLAY and WAYLAND_DISPLAY are unset).\n"
      "  Start it from a desktop session, or set QT_QPA_PLATFORM=offscreen to draw it without\n"
      "  a screen. Without a display, convert with vellaro-convert (vellaro-convert --help).\n";

} // namespace

int main(int argc, char *argv[])
{
    if (!vellaro::desktop_available()) {
        std::fputs(kNoDesktop, stderr);
        return 1;
    }
    QApplication qt_app(argc, argv);

    vellaro::use_bundled_data(vellaro::program_folder());
    const bool HAS_GEOMETRY = vellaro::geometry_engine_available();
    const vellaro::AppPaths paths = vellaro::AppPaths::of_program(vellaro::program_folder());
    vellaro::install_qt_korean_translation(vellaro::program_folder());
    vellaro::install_program_icon();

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
