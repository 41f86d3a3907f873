// The window while a run goes on and when it ends: locked inputs, the
// engine shown is the engine used, the status line with its times, the
// closing question, honest end boxes and the way to the maps.

#include "AppTestSupport.h"
#include "Fixtures.h"
#include "Startup.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using namespace vellaro;
using namespace vellaro::apptest;

namespace {

QString qt_path(const fs::path &p)
{
    return QString::fromStdString(path_to_utf8(p));
}

class RunStateTest : public ::testing::Test
{
protected:
    RunStateTest()
    {
        w.wait_for_startup_check();
        fixtures::write_fixture(
            data.path() / "parcels.shp",
            fixtures::cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 2));
        choose(data.path());
        app.var_split.set(false);
        app.toggle_split_ui();
        app.log_text->clear();
    }

    void choose(const fs::path &folder)
    {
        app.choose_folder = [folder](const QString &) { return qt_path(folder); };
        app.btn_browse->click();
    }

    // Presses the run button and waits for the run's end, closing its boxes.
    std::vector<BoxSeen> run_to_the_end()
    {
        return closing_boxes([&] { app.btn_run->click(); },
                             [&] { return app.btn_run->isEnabled(); });
    }

    QString engine_line() const
    {
        for (const QString &line : console_texts(app.log_text))
            if (line.startsWith(QStringLiteral("⚙️ 지도 엔진: ")))
                return line;
        return {};
    }

    fixtures::ScratchDir base {"app_run_state"};
    fixtures::ScratchDir data {"app_run_state_data"};
    // No Osmosis in this program folder: a build with it fails at once.
    Window w {base.path()};
    BatchConverterApp &app = *w.app;
};

} // namespace

// Every input of sections 1 to 4 is locked from the press of the run button
// to the end of the run; only the stop button works. Afterwards each input
// is free again as its state asks (split lists with the switch, memory with
// Osmosis).
TEST_F(RunStateTest, SettingsAreLockedWhileARunGoesOn)
{
    const std::vector<QWidget *> inputs
        = {app.entry_dir,       app.btn_browse,       app.combo_enc,         app.combo_tag,
           app.combo_name,      app.btn_load_columns, app.combo_memory,      app.combo_engine,
           app.combo_crs,       app.combo_line_style, app.combo_point_style, app.chk_split,
           app.combo_split_col, app.combo_split_len};
    app.chk_split->click(); // split lists on, so that every input starts enabled
    app.chk_split->click();
    app.chk_split->click();
    app.combo_engine->show_label(QStringLiteral("Osmosis"));
    for (QWidget *input : inputs)
        ASSERT_TRUE(input->isEnabled()) << input->metaObject()->className();

    app.btn_run->click();
    for (QWidget *input : inputs)
        EXPECT_FALSE(input->isEnabled()) << input->metaObject()->className();
    EXPECT_FALSE(app.btn_run->isEnabled());
    EXPECT_TRUE(app.btn_stop->isEnabled());
    (void)closing_boxes([] {}, [&] { return app.btn_run->isEnabled(); });

    for (QWidget *input : inputs)
        EXPECT_TRUE(input->isEnabled()) << input->metaObject()->className();
    EXPECT_FALSE(app.btn_stop->isEnabled());
    app.combo_engine->show_label(QStringLiteral("내장"));
    EXPECT_FALSE(app.combo_memory->isEnabled()); // memory serves Osmosis only
    EXPECT_FALSE(app.combo_memory->toolTip().isEmpty());
}

// Switching the engine between runs: each run takes the engine the window
// shows when its button is pressed, and a change during a run is impossible.
TEST_F(RunStateTest, TheEngineShownIsTheEngineUsed)
{
    const struct
    {
        const char *shown;
        const char *logged;
    } runs[] = {{"Osmosis", "⚙️ 지도 엔진: Osmosis"},
                {"내장", "⚙️ 지도 엔진: 내장"},
                {"Osmosis", "⚙️ 지도 엔진: Osmosis"}};
    for (const auto &r : runs) {
        app.combo_engine->setCurrentText(QString::fromUtf8(r.shown)); // as a pick in the list
        app.log_text->clear();
        app.btn_run->click();
        EXPECT_FALSE(app.combo_engine->isEnabled());
        (void)closing_boxes([] {}, [&] { return app.btn_run->isEnabled(); });
        EXPECT_EQ(engine_line(), QString::fromUtf8(r.logged));
        EXPECT_EQ(app.combo_engine->label(), QString::fromUtf8(r.shown));
    }
}

// The default engine of a new window is the built-in one, and memory waits
// for Osmosis to be chosen.
TEST_F(RunStateTest, TheBuiltInEngineIsTheDefault)
{
    EXPECT_EQ(app.combo_engine->label(), QStringLiteral("내장"));
    EXPECT_FALSE(app.combo_memory->isEnabled());
    EXPECT_TRUE(app.combo_memory->toolTip().contains(QStringLiteral("Osmosis")));
    app.combo_engine->setCurrentText(QStringLiteral("Osmosis"));
    EXPECT_TRUE(app.combo_memory->isEnabled());
    (void)run_to_the_end();
    EXPECT_EQ(engine_line(), QStringLiteral("⚙️ 지도 엔진: Osmosis"));
}

// The status line tells what runs, in both modes, with the time since the
// press and, once the bar tells how far the run is, the time left.
TEST_F(RunStateTest, StatusLineTellsWhatRunsWithTheTimes)
{
    qint64 now = 100000;
    app.clock_ms = [&now] { return now; };
    app.show_running();
    EXPECT_EQ(app.lbl_status->text(), QStringLiteral("변환 준비 중...  ·  경과 0:00"));
    now += 1500;
    app.set_status_text(QStringLiteral("변환: parcels"));
    EXPECT_EQ(app.lbl_status->text(), QStringLiteral("변환: parcels  ·  경과 0:01"));
    app.set_progress_fraction(0.25); // a quarter after 1.5 s: too early to tell
    app.set_status_text(QStringLiteral("변환: parcels"));
    EXPECT_EQ(app.lbl_status->text(), QStringLiteral("변환: parcels  ·  경과 0:01"));
    now += 18500; // 20 s in
    app.set_progress_fraction(0.25);
    now += 5000; // 25 s in, still a quarter: 80 s in all, 55 s left
    app.set_status_text(QStringLiteral("변환: 서울특별시"));
    EXPECT_EQ(app.lbl_status->text(),
              QStringLiteral("변환: 서울특별시  ·  경과 0:25  ·  남은 시간 약 0:55"));
    now += 3600000;
    app.set_status_text(QStringLiteral("변환: 서울특별시"));
    EXPECT_TRUE(app.lbl_status->text().contains(QStringLiteral("경과 1:00:25")))
        << app.lbl_status->text().toStdString();
    // The run's end stops the clock; the log keeps the time it took.
    app.log_text->clear();
    app.show_idle();
    EXPECT_EQ(app.lbl_status->text(), QStringLiteral("대기 중..."));
    EXPECT_EQ(console_texts(app.log_text), std::vector<QString> {"⏱️ 걸린 시간: 1:00:25"});
    // The end box of a run opens with its clock stopped.
    now = 0;
    app.show_running();
    now += 42000;
    (void)closing_boxes([&] { app.show_end_box({"완료", "작업 완료!", false, data.path()}); });
    now += 60000; // the box stayed open a minute
    app.set_status_text(QStringLiteral("변환: 서울특별시"));
    EXPECT_EQ(app.lbl_status->text(), QStringLiteral("변환: 서울특별시  ·  경과 0:42"));
    EXPECT_EQ(console_texts(app.log_text).back(), QStringLiteral("⏱️ 걸린 시간: 0:42"));
    app.show_idle();

    // A real ordinary run: the status line during the run names its map.
    app.clock_ms = [] { return qint64 {0}; };
    std::vector<QString> statuses;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (statuses.empty() || statuses.back() != app.lbl_status->text())
            statuses.push_back(app.lbl_status->text());
    });
    sampler.start();
    (void)run_to_the_end();
    sampler.stop();
    EXPECT_NE(
        std::find(statuses.begin(), statuses.end(), QStringLiteral("변환: parcels  ·  경과 0:00")),
        statuses.end())
        << ::testing::PrintToString(statuses);
    // "대기 중..." before and after the run, never during it.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.back(), QStringLiteral("대기 중..."));
    EXPECT_EQ(std::count(statuses.begin() + 1, statuses.end() - 1, QStringLiteral("대기 중...")), 0)
        << ::testing::PrintToString(statuses);
}

// Closing the window during a run asks first; "no" keeps window and run,
// "yes" stops the run and closes.
TEST(RunState, ClosingDuringARunAsksFirst)
{
    // An Osmosis build of some size, so that the run is still going when asked.
    fixtures::ScratchDir base("app_close_run");
    fixtures::ScratchDir data("app_close_run_data");
    fixtures::write_large_fixture(data / "a.shp", 20000);
    QWidget root;
    BatchConverterApp app(&root, vellaro::test::paths_with_runtime(base.path()), true);
    root.show();
    // The window's start-up check first: its lines would otherwise come
    // after those of a run stopped at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<QString> lines = console_texts(app.log_text);
            return !lines.empty()
                && lines.back().startsWith(QStringLiteral("ℹ️ 내장 지역 코드"));
        },
        10000));
    app.choose_folder = [&](const QString &) { return qt_path(data.path()); };
    app.btn_browse->click();
    app.combo_engine->setCurrentText(QStringLiteral("Osmosis"));
    app.btn_run->click();
    ASSERT_TRUE(app.run_active());
    struct Answer
    {
        QMessageBox::StandardButton button;
        bool closed;
    };
    for (const Answer a : {Answer {QMessageBox::No, false}, Answer {QMessageBox::Yes, true}}) {
        QString asked;
        QTimer answerer;
        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(top);
                if (box && box->isVisible() && box->button(a.button)) {
                    asked = box->text();
                    box->button(a.button)->click();
                }
            }
        });
        answerer.start();
        QCloseEvent close; // as the window system sends it
        QCoreApplication::sendEvent(&root, &close);
        answerer.stop();
        EXPECT_EQ(asked, QStringLiteral("변환 중입니다. 중지하고 닫을까요?"));
        EXPECT_EQ(close.isAccepted(), a.closed);
        EXPECT_EQ(app.btn_stop->isEnabled(), !a.closed); // "yes" stopped the run
    }
    // "Yes" stopped the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.btn_run->isEnabled(); }, 120000));
    EXPECT_EQ(console_texts(app.log_text).end()[-3], QStringLiteral("⏹ 중지됨"));
    EXPECT_FALSE(fs::exists(data / "a.map"));

    // Without a run the window closes without a question.
    QCloseEvent close;
    const auto boxes = closing_boxes([&] { QCoreApplication::sendEvent(&root, &close); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(close.isAccepted());
}

namespace {

// Child process: a run of the working folder in VELLARO_TEST_DATA under the
// program folder VELLARO_TEST_BASE, and the window closed with "예" while the
// run holds the folder's lock; the program then ends as main() ends it.
int close_with_yes_during_a_run()
{
    const fs::path base = path_from_utf8(std::getenv("VELLARO_TEST_BASE"));
    const fs::path data = path_from_utf8(std::getenv("VELLARO_TEST_DATA"));
    QWidget root;
    BatchConverterApp app(&root, vellaro::test::paths_with_runtime(base), true);
    root.show();
    wait_for_startup_check(app);
    app.choose_folder = [&](const QString &) { return qt_path(data); };
    app.btn_browse->click();
    app.var_split.set(false);
    app.toggle_split_ui();
    app.combo_engine->setCurrentText(QStringLiteral("Osmosis"));
    app.btn_run->click();
    // The question is answered by a timer of its own: a timer's slot is not
    // called again while it waits for the answer.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (box && box->isVisible() && box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
        }
    });
    answerer.start(5);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (app.run_active() && fs::exists(data / kWorkFolderLock)) {
            closer.stop();
            root.close();
        }
    });
    closer.start(5);
    const int exit_code = QApplication::exec();
    end_program(exit_code);
}

const bool close_with_yes_registered
    = register_child_scenario("close-with-yes-during-a-run", &close_with_yes_during_a_run);

} // namespace

// Closed with "예" during a run, the program ends at once and leaves no lock
// file behind: the next run in that folder is not refused.
TEST(RunState, ClosingWithYesLeavesNoLockFile)
{
    ASSERT_TRUE(close_with_yes_registered);
    fixtures::ScratchDir base("app_close_lock");
    fixtures::ScratchDir data("app_close_lock_data");
    fixtures::write_large_fixture(data / "a.shp", 20000);
    const ChildEnd end
        = run_child_scenario("close-with-yes-during-a-run",
                             {{QStringLiteral("VELLARO_TEST_BASE"), qt_path(base.path())},
                              {QStringLiteral("VELLARO_TEST_DATA"), qt_path(data.path())}});
    ASSERT_TRUE(end.finished) << "the program did not end";
    EXPECT_TRUE(end.normal);
    EXPECT_EQ(end.exit_code, 0) << end.err;
    EXPECT_FALSE(fs::exists(data / kWorkFolderLock));
    EXPECT_FALSE(fs::exists(data / "a.map"));
}

// A folder without shapefiles is refused at the press, with the command's
// words in the log; the split folder of an earlier run stays untouched.
TEST_F(RunStateTest, AFolderWithoutShapefilesIsRefused)
{
    const fs::path earlier = base.path() / "split_result" / "서울특별시_11000.map";
    fs::create_directories(earlier.parent_path());
    std::ofstream(earlier) << "an earlier map\n";
    const fs::path empty = data.path() / "empty";
    fs::create_directories(empty);
    choose(empty);
    app.chk_split->click(); // split mode on, by hand
    app.combo_split_col->show_label(QStringLiteral("COL_ADM_SE"));
    app.log_text->clear();

    const auto boxes = closing_boxes([&] { app.btn_run->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    const QString message = QStringLiteral("❌ 폴더에 셰이프파일(.shp)이 없습니다: ")
        + qt_path(empty) + QStringLiteral(" — .shp 파일이 들어 있는 폴더를 지정하세요.");
    EXPECT_EQ(boxes[0].text, message);
    EXPECT_EQ(console_lines(app.log_text),
              (std::vector<ConsoleLine> {{message, QColor(0xFF, 0x55, 0x55)}}));
    EXPECT_TRUE(app.btn_run->isEnabled());
    EXPECT_TRUE(fs::exists(earlier));
    EXPECT_FALSE(fs::exists(base.path() / "tag-mapping-run.xml"));
}

// A split run whose maps fail ends with a warning box that counts them, and
// never with "작업 완료!"; the box and the button open the result folder.
TEST_F(RunStateTest, FailedSplitRunEndsWithAWarningAndAWayToTheFolder)
{
    app.chk_split->click();
    app.combo_split_col->show_label(QStringLiteral("COL_ADM_SE"));
    app.combo_enc->setCurrentText(QStringLiteral("utf-8")); // a cp949 file: no map
    std::vector<fs::path> opened;
    app.open_file = [&](const fs::path &p) {
        opened.push_back(p);
        return true;
    };
    EXPECT_FALSE(app.btn_open_result->isEnabled()); // no run yet

    // The box's own button to the folder.
    std::vector<BoxSeen> seen;
    QTimer presser;
    presser.setInterval(5);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (!box || !box->isVisible())
                continue;
            seen.push_back({box->windowTitle(), box->text(), box->icon()});
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("📂 결과 폴더 열기"))
                    b->click();
        }
    });
    presser.start();
    app.btn_run->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.btn_run->isEnabled(); }, 120000));
    presser.stop();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(seen[0].title, QStringLiteral("작업 끝 (실패 있음)"));
    EXPECT_EQ(seen[0].text,
              QStringLiteral("지도 1개 중 0개 성공, 1개 실패.\n로그에서 실패 이유를 확인하세요."));
    const fs::path split_dir = base.path() / "split_result";
    EXPECT_EQ(opened, std::vector<fs::path> {split_dir});
    const auto texts = console_texts(app.log_text);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const QString &t) {
                                return t.contains(QStringLiteral("🎉"))
                                    || t.contains(QStringLiteral("작업 완료"));
                            }),
              0)
        << ::testing::PrintToString(texts);

    // The button opens it again after the run, and after an ordinary run the
    // working folder.
    ASSERT_TRUE(app.btn_open_result->isEnabled());
    app.btn_open_result->click();
    EXPECT_EQ(opened.back(), split_dir);
    app.chk_split->click();
    app.combo_enc->setCurrentText(QStringLiteral("Auto"));
    (void)run_to_the_end();
    app.btn_open_result->click();
    EXPECT_EQ(opened.back(), data.path());
    EXPECT_TRUE(fs::exists(data.path() / "parcels.map"));

    // A folder no file manager can open: its path in a box.
    app.open_file = [](const fs::path &) { return false; };
    const auto boxes = closing_boxes([&] { app.btn_open_result->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.endsWith(qt_path(fs::absolute(data.path()))));
}

// With VELLARO_SCREENSHOT_RUNNING=file.png, saves the window during a run of
// the built-in engine over 200,000 parcels, once the status line tells the
// time left; the run is then stopped.
TEST(Screenshot, SavesTheWindowMidRunWhenAsked)
{
    const char *target = std::getenv("VELLARO_SCREENSHOT_RUNNING");
    if (!target)
        GTEST_SKIP() << "set VELLARO_SCREENSHOT_RUNNING to a .png path to save a picture";
    fixtures::ScratchDir base("app_shot_running");
    fixtures::ScratchDir data("app_shot_running_data");
    fixtures::write_large_fixture(data / "LSMD_CONT_LDREG_41000.shp", 100000);
    fixtures::write_large_fixture(data / "LSMD_CONT_LDREG_11000.shp", 100000);
    Window w(base.path());
    w.root->show();
    w.wait_for_startup_check();
    BatchConverterApp &app = *w.app;
    app.choose_folder = [&](const QString &) { return qt_path(data.path()); };
    app.btn_browse->click();
    app.btn_run->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.lbl_status->text().contains(QStringLiteral("남은 시간")); }, 300000));
    QTest::qWait(1500);
    EXPECT_TRUE(w.root->grab().save(QString::fromLocal8Bit(target), "PNG"));
    app.btn_stop->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.btn_run->isEnabled(); }, 300000));
}

// With VELLARO_SCREENSHOT_FAILED_SPLIT=file.png (and a real display), saves
// the screen with the warning box of a split run in which two maps of four fail.
TEST(Screenshot, SavesTheWarningOfAFailedSplitRunWhenAsked)
{
    const char *target = std::getenv("VELLARO_SCREENSHOT_FAILED_SPLIT");
    if (!target)
        GTEST_SKIP() << "set VELLARO_SCREENSHOT_FAILED_SPLIT to a .png path to save a picture";
    fixtures::ScratchDir base("app_shot_split");
    fixtures::ScratchDir data("app_shot_split_data");
    fixtures::write_fixture(
        data / "LSMD_CONT_전국.shp",
        fixtures::cadastral_layer(Encoding::Cp949, 5186, false, {"11000", "26000"}, 6));
    // Parcels far from Korea (coordinates read in the wrong system), and a
    // file without the region column.
    fixtures::FixtureLayer far
        = fixtures::cadastral_layer(Encoding::Cp949, 4326, false, {"41000"}, 2);
    for (auto &row : far.rows)
        row.wkt = fixtures::square_wkt(100.5, 13.7, 0.001);
    fixtures::write_fixture(data / "LSMD_CONT_경기.shp", far);
    fixtures::write_fixture(data / "도로.shp", fixtures::geometry_cases_layer(5186));
    Window w(base.path());
    w.root->show();
    w.wait_for_startup_check();
    BatchConverterApp &app = *w.app;
    app.choose_folder = [&](const QString &) { return qt_path(data.path()); };
    app.btn_browse->click();
    ASSERT_TRUE(app.var_split.get());
    bool saved = false;
    QTimer shooter;
    shooter.setInterval(50);
    QObject::connect(&shooter, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (!box || !box->isVisible())
                continue;
            QTest::qWait(500);
            saved = QGuiApplication::primaryScreen()->grabWindow(0).save(
                QString::fromLocal8Bit(target), "PNG");
            box->done(QMessageBox::Ok);
        }
    });
    shooter.start();
    app.btn_run->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.btn_run->isEnabled(); }, 300000));
    shooter.stop();
    EXPECT_TRUE(saved);
}
