// A user's whole run in the real window: choose a folder, press the run
// button, close the completion box, and get the button and status line back.

#include "AppTestSupport.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vellaro;
using namespace vellaro::apptest;

namespace {

// A working folder of one cadastral file of 서울특별시 (11000), split by its codes.
fs::path seoul_folder(const std::string &scratch)
{
    fs::path data = vellaro::test::scratch_dir(scratch + "/지적도");
    fixtures::write_fixture(data / "LSMD_CONT_LDREG.shp",
                            fixtures::cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 3));
    return data;
}

} // namespace

TEST(RunFlow, SplitRunInTheWindowEndsWithTheCompletionBox)
{
    const fs::path base = vellaro::test::scratch_dir("app_run_flow/bin");
    const fs::path data = seoul_folder("app_run_flow");

    QWidget root;
    BatchConverterApp app(&root, vellaro::test::paths_with_runtime(base), true);
    root.show();
    wait_for_startup_check(app); // region file created and loaded

    app.choose_folder = [&](const QString &) { return QString::fromStdString(path_to_utf8(data)); };
    app.btn_browse->click();
    ASSERT_TRUE(app.var_split.get());
    EXPECT_EQ(app.combo_split_col->currentText(), QStringLiteral("COL_ADM_SE"));
    EXPECT_EQ(app.combo_name->currentText(), QStringLiteral("JIBUN"));

    // While the box is open the run is not over yet.
    struct Seen
    {
        QString title, text, status;
        bool run_enabled;
        int progress, maximum;
    };
    std::vector<Seen> seen;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                seen.push_back({box->windowTitle(), box->text(), app.lbl_status->text(),
                                app.btn_run->isEnabled(), app.progress->value(),
                                app.progress->maximum()});
                box->done(QMessageBox::Ok);
            }
        }
    });
    closer.start();
    app.btn_run->click();
    EXPECT_FALSE(app.btn_run->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.btn_run->isEnabled(); }, 300000));
    closer.stop();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, QStringLiteral("완료"));
    EXPECT_EQ(seen[0].text, QStringLiteral("작업 완료!"));
    EXPECT_TRUE(seen[0].status.startsWith(QStringLiteral("변환: 서울특별시  ·  경과 ")))
        << seen[0].status.toStdString();
    EXPECT_FALSE(seen[0].run_enabled);
    EXPECT_EQ(seen[0].progress, seen[0].maximum); // the bar shows the run done

    EXPECT_EQ(app.lbl_status->text(), QStringLiteral("대기 중..."));
    EXPECT_EQ(app.progress->value(), app.progress->minimum()); // emptied at the end
    EXPECT_TRUE(fs::exists(base / "split_result" / "서울특별시_11000.map"));

    // The run's last lines, then the time it took (its clock stopped as the box opened).
    const auto lines = console_texts(app.log_text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[lines.size() - 3].isEmpty());
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(QStringLiteral("🎉 완료! '")));
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("⏱️ 걸린 시간: 0:")))
        << lines.back().toStdString();
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), QStringLiteral("✅ 지역 코드 2개 로드."))
                != lines.end());
}

// A run pressed before the window's start-up check has loaded the region
// table loads it first: its maps are named after their regions, and the
// table is never filled while the run reads it.
TEST(RunFlow, ARunPressedAtOnceNamesItsMapsAfterTheirRegions)
{
    const fs::path base = vellaro::test::scratch_dir("app_run_at_once/bin");
    const fs::path data = seoul_folder("app_run_at_once");
    QWidget root;
    BatchConverterApp app(&root, vellaro::test::paths_with_runtime(base), true);
    app.choose_folder = [&](const QString &) { return QString::fromStdString(path_to_utf8(data)); };
    app.btn_browse->click();
    QTimer closer; // the end box
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                box->done(QMessageBox::Ok);
        }
    });
    closer.start();
    app.btn_run->click(); // before the event loop has run the start-up timer
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.btn_run->isEnabled(); }, 300000));
    closer.stop();
    EXPECT_TRUE(fs::exists(base / "split_result" / "서울특별시_11000.map"));
    // The table was loaded once, before the run's first line.
    const auto lines = console_texts(app.log_text);
    const auto loaded
        = std::find(lines.begin(), lines.end(), QStringLiteral("✅ 지역 코드 2개 로드."));
    const auto engine = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("⚙️ 지도 엔진"));
    });
    ASSERT_NE(loaded, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_LT(loaded, engine) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), *loaded), 1);
}

// The stop button during a map build: the build ends with everything it
// started, its unfinished map is removed, and the run ends as every run does.
TEST(RunFlow, StopButtonEndsTheBuildAndTheRun)
{
    const fs::path base = vellaro::test::scratch_dir("app_stop/bin");
    const fs::path data = vellaro::test::scratch_dir("app_stop/지적도");
    fixtures::write_large_fixture(data / "a.shp", 20000);

    QWidget root;
    BatchConverterApp app(&root, vellaro::test::paths_with_runtime(base), true);
    root.show();
    wait_for_startup_check(app);
    app.choose_folder = [&](const QString &) { return QString::fromStdString(path_to_utf8(data)); };
    app.btn_browse->click();
    app.var_split.set(false);
    app.combo_engine->setCurrentText(QStringLiteral("Osmosis"));

    EXPECT_FALSE(app.btn_stop->isEnabled());
    app.btn_run->click();
    EXPECT_TRUE(app.btn_stop->isEnabled());
    // Java is at work on a.osm, and the bar shows a build that tells nothing.
    const std::string osm = path_to_utf8(data / "a.osm");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !vellaro::test::processes_mentioning(osm).empty() || app.btn_run->isEnabled();
        },
        300000));
    ASSERT_FALSE(app.btn_run->isEnabled()) << "the build ended before it could be stopped";
    EXPECT_EQ(app.progress->maximum(), 0);

    app.btn_stop->click();
    EXPECT_FALSE(app.btn_stop->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.btn_run->isEnabled(); }, 300000));

    // No Java left: killed with its group, though a large one may take a
    // moment to finish dying after the run has ended.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return vellaro::test::processes_mentioning(osm).empty(); }, 30000))
        << "Java still runs 30 s after the stopped run ended";
    EXPECT_FALSE(fs::exists(data / "a.map"));
    EXPECT_FALSE(fs::exists(data / "run_a.sh")); // the stopped build's script is gone too
    const auto lines = console_texts(app.log_text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], QStringLiteral("⏹ 중지됨"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[lines.size() - 3].startsWith(
        QStringLiteral("   🧹 완성되지 않은 파일을 지웠습니다: run_a.sh")))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[lines.size() - 2],
              QStringLiteral("📊 지도 1개 중 0개 성공, 0개 실패, 1개 중지"));
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("⏱️ 걸린 시간: ")));
    EXPECT_EQ(app.lbl_status->text(), QStringLiteral("대기 중..."));
    EXPECT_FALSE(app.btn_stop->isEnabled());
}

// A layer of points once gave an empty map called "✅ 성공" in the window too:
// the run says why it makes none, and writes nothing.
TEST(RunFlow, APointLayerIsRefusedWithItsReason)
{
    const fs::path base = vellaro::test::scratch_dir("app_run_points/bin");
    const fs::path data = vellaro::test::scratch_dir("app_run_points/data");
    fixtures::FixtureLayer fx
        = fixtures::cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2);
    fx.shape = fixtures::FixtureShape::Point;
    for (fixtures::FixtureRow &r : fx.rows)
        r.wkt = "POINT (200000 550000)";
    fixtures::write_fixture(data / "points.shp", fx);

    QWidget root;
    BatchConverterApp app(&root, vellaro::test::paths_with_runtime(base), true);
    root.show();
    wait_for_startup_check(app);
    app.choose_folder = [&](const QString &) { return QString::fromStdString(path_to_utf8(data)); };
    app.btn_browse->click();
    closing_boxes([&] { app.btn_run->click(); }, [&] { return app.btn_run->isEnabled(); });

    const auto lines = console_texts(app.log_text);
    const auto has = [&](const QString &start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString &l) { return l.startsWith(start); });
    };
    EXPECT_TRUE(
        has(QStringLiteral("❌ 'points.shp'은(는) 점(Point) 셰이프파일이라 변환하지 않습니다.")));
    EXPECT_FALSE(has(QStringLiteral("✅ 성공")));
    EXPECT_TRUE(has(QStringLiteral("📊 지도 1개 중 0개 성공, 1개 실패")));
    EXPECT_FALSE(fs::exists(data / "points.map"));
    EXPECT_FALSE(fs::exists(data / "points.osm"));
}
