// Requests from a worker thread reach the window through run_on_ui_thread:
// whole, in order, carried out on the user-interface thread; closing the
// window ends the program even while a worker waits.

#include "AppTestSupport.h"
#include "Fixtures.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowRunHost.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <stdexcept>
#include <thread>

using namespace vellaro;
using namespace vellaro::apptest;

namespace {

class UiThreadTest : public ::testing::Test
{
protected:
    UiThreadTest()
    {
        w.wait_for_startup_check();
        app.log_text->clear();
    }

    fixtures::ScratchDir base {"app_ui_thread"};
    Window w {base.path()};
    BatchConverterApp &app = *w.app;
};

} // namespace

TEST_F(UiThreadTest, RequestsRunOnTheUiThreadAndGiveTheirResult)
{
    const auto ui_thread = std::this_thread::get_id();
    // On the UI thread: at once.
    bool ran = false;
    app.run_on_ui_thread([&] { ran = true; });
    EXPECT_TRUE(ran);

    std::atomic<bool> done = false;
    std::thread::id ran_on;
    int result = 0;
    std::string error;
    std::thread worker([&] {
        result = app.run_on_ui_thread([&] {
            ran_on = std::this_thread::get_id();
            return 42;
        });
        try {
            app.run_on_ui_thread([]() -> int { throw std::runtime_error("from the request"); });
        } catch (const std::runtime_error &e) {
            error = e.what();
        }
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    worker.join();
    EXPECT_EQ(ran_on, ui_thread);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(error, "from the request");
}

TEST_F(UiThreadTest, WorkerLinesArriveWholeAndInOrderAmongUiLines)
{
    constexpr int kWorkerLines = 300;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (int i = 0; i < kWorkerLines; ++i)
            app.log("worker " + std::to_string(i) + "\nsecond half " + std::to_string(i),
                    LogTag::Info);
        done = true;
    });
    int ui_lines = 0;
    while (!done) {
        app.log("ui " + std::to_string(ui_lines++), LogTag::Warn);
        QCoreApplication::processEvents();
    }
    worker.join();

    const auto lines = console_lines(app.log_text);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 * kWorkerLines + ui_lines));
    int next_worker = 0;
    int next_ui = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.startsWith(QStringLiteral("ui "))) {
            EXPECT_EQ(lines[i].text, QStringLiteral("ui %1").arg(next_ui++));
            EXPECT_EQ(lines[i].colour, QColor("#FFFF00"));
            continue;
        }
        // A worker message's two lines are never split by a UI line.
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i].text, QStringLiteral("worker %1").arg(next_worker));
        EXPECT_EQ(lines[i + 1].text, QStringLiteral("second half %1").arg(next_worker));
        EXPECT_EQ(lines[i].colour, QColor("#00FF00"));
        ++next_worker;
        ++i;
    }
    EXPECT_EQ(next_worker, kWorkerLines);
    EXPECT_EQ(next_ui, ui_lines);
}

TEST_F(UiThreadTest, RunRequestsTakeEffectInOrderAndTheBoxHoldsTheWorker)
{
    app.btn_run->setEnabled(false); // as start_thread leaves it
    std::atomic<bool> done = false;
    struct Seen
    {
        bool button_enabled;
        QString status;
    } while_box_open {true, {}};
    std::thread worker([&] {
        WindowRunHost host(app);
        host.set_progress(3, 8);
        host.set_status("변환: 서울특별시");
        host.log("\n🎉 완료", LogTag::Info);
        host.show_info("완료", "모든 작업이 끝났습니다.");
        host.run_finished();
        done = true;
    });
    std::vector<BoxSeen> boxes;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                EXPECT_EQ(app.progress->value(), 3);
                EXPECT_EQ(app.progress->maximum(), 8);
                while_box_open = {app.btn_run->isEnabled(), app.lbl_status->text()};
                boxes.push_back({box->windowTitle(), box->text(), box->icon()});
                box->done(QMessageBox::Ok);
            }
        }
    });
    watcher.start(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
    watcher.stop();
    worker.join();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("완료"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("모든 작업이 끝났습니다."));
    EXPECT_FALSE(while_box_open.button_enabled);
    EXPECT_EQ(while_box_open.status, QStringLiteral("변환: 서울특별시"));
    EXPECT_EQ(console_texts(app.log_text), (std::vector<QString> {"", "🎉 완료"}));
    // After the box: the run's end.
    EXPECT_TRUE(app.btn_run->isEnabled());
    EXPECT_EQ(app.lbl_status->text(), QStringLiteral("대기 중..."));
    EXPECT_EQ(app.progress->value(), 0);
}

// Child process: a worker keeps logging while the window is closed with one of
// its requests still waiting in the queue.
static int close_while_worker_waits()
{
    // In the build folder: the program ends at once, with no destructor to
    // remove a folder of its own.
    const fs::path base = vellaro::test::scratch_dir("app_close_child");
    QWidget root;
    BatchConverterApp app(&root, AppPaths::under(base), true);
    root.show();

    std::atomic<long> posted = 0;
    std::atomic<long> carried_out = 0;
    std::thread([&] {
        for (;;) {
            ++posted;
            app.log("worker line", LogTag::Info);
            ++carried_out;
        }
    }).detach();

    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (carried_out < 100)
            return;
        // Wait until the worker has posted its next request and blocks on it.
        while (posted == carried_out)
            std::this_thread::yield();
        root.close();
    });
    closer.start(1);
    const int exit_code = QApplication::exec();
    std::cout << "closed with " << exit_code; // no line break: end_program must flush
    end_program(exit_code);
}

static const bool registered
    = register_child_scenario("close-while-worker-waits", &close_while_worker_waits);

TEST(Shutdown, ClosingTheWindowEndsTheProgramWhileAWorkerWaits)
{
    ASSERT_TRUE(registered);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const ChildEnd end = run_child_scenario("close-while-worker-waits");
        ASSERT_TRUE(end.finished) << "the program did not end";
        EXPECT_TRUE(end.normal);
        EXPECT_EQ(end.exit_code, 0) << end.err;
        EXPECT_EQ(end.out, "closed with 0");
    }
}
