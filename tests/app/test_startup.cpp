// Program start: the window program without a desktop to open on, and the program's icon.

#include "AppTestSupport.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QIcon>
#include <gtest/gtest.h>

using namespace vellaro;
using vellaro::test::run_command;
using vellaro::test::sh_quote;

// Runs the built window program as a child process with no display to open on and checks its exit
// status and message, then installs the icon inside the test process and checks what a plain
// widget shows.
TEST(Startup, WithoutDesktopSaysWhatWorksInstead)
{
    const fs::path vellaro = fs::path(VELLARO_RUNTIME_BASE) / "vellaro";
    // With 2>&1 the texts are found whichever stream they go to, and unsetting QT_QPA_PLATFORM
    // keeps a platform chosen for the test run from reaching the child.
    const auto [status, out] = run_command("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                           + sh_quote(path_to_utf8(vellaro)) + " </dev/null 2>&1");
    EXPECT_EQ(status, 1) << out;
    for (const char *said : {"창을 띄울 데스크톱이 없습니다", "QT_QPA_PLATFORM=offscreen",
                             "vellaro-convert --help", "the window needs a desktop"})
        EXPECT_NE(out.find(said), std::string::npos) << said << "\nnot in:\n" << out;
}

TEST(Startup, WindowsCarryTheProgramsIconInEverySize)
{
    install_program_icon();
    // Given no icon of its own, so windowIcon() falls back to the application's.
    const QWidget window;
    const QList<QSize> sizes = window.windowIcon().availableSizes();
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side << " px";
    EXPECT_EQ(QGuiApplication::desktopFileName(), "vellaro");
}
