// Tests of the window's map view: after a split run it lists the maps and
// draws the newest in the background, pans and zooms within the map's zooms,
// keeps its tile cache bounded, says why a damaged map cannot be drawn, and
// the tab chosen is kept; pictures of it on request.

#include "AppTestSupport.h"
#include "DataView.h"
#include "Fixtures.h"
#include "MapCanvas.h"
#include "MapPanel.h"
#include "PathText.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace vellaro;
using namespace vellaro::apptest;

namespace {

QString qt_path(const fs::path &p)
{
    return QString::fromStdString(path_to_utf8(p));
}

// A window that ran a split run of a file of two regions (or, for a picture,
// of the four regions of a large generated file).
struct AfterSplitRun
{
    fixtures::ScratchDir base {"app_map_view"};
    fixtures::ScratchDir data {"app_map_view_data"};
    Window w {base.path()};

    explicit AfterSplitRun(std::size_t large = 0)
    {
        if (large > 0)
            fixtures::write_large_fixture(data / "LSMD_CONT_전국.shp", large);
        else
            fixtures::write_fixture(
                data / "LSMD_CONT_전국.shp",
                fixtures::cadastral_layer(Encoding::Cp949, 5186, false, {"11000", "26000"}, 40));
        w.root->resize(1100, 860);
        w.root->show();
        w.wait_for_startup_check();
        w.app->choose_folder = [this](const QString &) { return qt_path(data.path()); };
        w.app->btn_browse->click();
        closing_boxes([&] { w.app->btn_run->click(); },
                      [&] { return w.app->btn_run->isEnabled(); });
    }
    MapPanel &panel() { return *w.app->map_panel; }
    MapCanvas &canvas() { return *w.app->map_panel->canvas(); }
    bool wait_for_tiles()
    {
        return QTest::qWaitFor([&] { return canvas().has_map() && canvas().cached_tiles() >= 4; },
                               20000);
    }
};

TEST(MapView, AfterASplitRunTheNewMapsAreListedAndDrawn)
{
    AfterSplitRun r;
    const auto listed = r.panel().listed();
    ASSERT_EQ(listed.size(), 2u) << testing::PrintToString(listed);
    for (const fs::path &m : listed)
        EXPECT_EQ(m.parent_path(), r.base / "split_result");
    r.w.app->tabs_log->setCurrentWidget(&r.panel());
    ASSERT_TRUE(r.wait_for_tiles());
    EXPECT_TRUE(r.canvas().problem().isEmpty()) << r.canvas().problem().toStdString();

    // The wheel zooms one step at a time, never past 20.
    const int z = r.canvas().zoom();
    QWheelEvent in(QPointF(200, 200), r.canvas().mapToGlobal(QPointF(200, 200)), QPoint(),
                   QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    for (int i = 0; i < 8; ++i)
        QApplication::sendEvent(&r.canvas(), &in);
    EXPECT_EQ(r.canvas().zoom(), 20) << "from " << z;

    // Panning far draws new tiles; the cache stays within its bound.
    for (int i = 0; i < 30; ++i) {
        QTest::mousePress(&r.canvas(), Qt::LeftButton, {}, QPoint(600, 300));
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 300),
                         r.canvas().mapToGlobal(QPointF(50, 300)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&r.canvas(), &move);
        QTest::mouseRelease(&r.canvas(), Qt::LeftButton, {}, QPoint(50, 300));
        QTest::qWait(20);
    }
    QTest::qWait(500);
    EXPECT_LE(r.canvas().cached_tiles(), MapCanvas::kMaxCachedTiles);
}

// A map set aside as unfinished, or cut short while another run writes it,
// is listed and shown with a line saying why it cannot be drawn.
TEST(MapView, DamagedMapsSayWhyInsteadOfAMap)
{
    AfterSplitRun r;
    const fs::path good = r.panel().listed().front();
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const fs::path half = r.base / "split_result" / path_from_utf8("부산광역시_26000.map.불완전");
    std::ofstream(half, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    r.panel().refresh();
    ASSERT_EQ(r.panel().listed().front(), half);
    r.panel().show_map(half);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.panel().problem_line().isEmpty(); }, 10000));
    EXPECT_TRUE(r.panel().problem_line().contains(QStringLiteral("쓰다 만 파일")))
        << r.panel().problem_line().toStdString();
    EXPECT_FALSE(r.canvas().has_map());

    // A map whose last tiles are spoilt is drawn without them, and says so.
    std::string spoilt = bytes;
    for (std::size_t i = spoilt.size() - 200; i < spoilt.size(); ++i)
        spoilt[i] = '\x7f';
    const fs::path damaged = r.base / "split_result" / "damaged.map";
    std::ofstream(damaged, std::ios::binary) << spoilt;
    r.w.app->tabs_log->setCurrentWidget(&r.panel());
    r.panel().show_map(damaged);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return r.panel().problem_line().contains(QStringLiteral("손상되어")); }, 20000))
        << r.panel().problem_line().toStdString();
    EXPECT_TRUE(r.canvas().has_map());

    // The next run may replace it at once: the view holds nothing open.
    fs::remove(half);
    fs::rename(good, good.parent_path() / "moved.map");
}

// A folder with a file in the wrong coordinate system and one far from Korea:
// the look before the run draws what it can and says what is wrong.
struct WrongCrsFolder
{
    fixtures::ScratchDir base {"app_data_view"};
    fixtures::ScratchDir data {"app_data_view_data"};
    Window w {base.path()};

    WrongCrsFolder()
    {
        fixtures::write_fixture(
            data / "LSMD_CONT_11000.shp",
            fixtures::cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 30));
        // Parcels of Seoul in EPSG:5186 whose .prj says EPSG:4326.
        fixtures::FixtureLayer wrong
            = fixtures::cadastral_layer(Encoding::Cp949, 5186, false, {"26000"}, 10);
        wrong.epsg = 4326;
        fixtures::write_fixture(data / "LSMD_CONT_26000.shp", wrong);
        fixtures::FixtureLayer far
            = fixtures::cadastral_layer(Encoding::Cp949, 4326, false, {"41000"}, 4);
        for (auto &row : far.rows)
            row.wkt = fixtures::square_wkt(100.5, 13.7, 0.01);
        fixtures::write_fixture(data / "LSMD_CONT_41000.shp", far);
        w.root->resize(1100, 860);
        w.root->show();
        w.wait_for_startup_check();
        w.app->choose_folder = [this](const QString &) { return qt_path(data.path()); };
        w.app->btn_browse->click();
        w.app->tabs_log->setCurrentWidget(w.app->map_panel);
    }
};

TEST(DataView, ShowsWhereTheFilesLieAndSaysWhatIsWrong)
{
    WrongCrsFolder f;
    DataView &view = *f.w.app->map_panel->data_view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.done(); }, 30000));
    const QString words = view.words();
    EXPECT_TRUE(words.contains(QStringLiteral("LSMD_CONT_11000.shp</b><br>✅")))
        << words.toStdString();
    // The wrong system is refused by the reader, the far file by the map area.
    EXPECT_TRUE(
        words.contains(QStringLiteral("LSMD_CONT_26000.shp</b><br><span style='color:#b00020'>❌")))
        << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("빈 지도가 됩니다"))) << words.toStdString();
}

TEST(Screenshot, SavesTheDataViewOfAFolderWithAWrongCrsWhenAsked)
{
    const char *target = std::getenv("VELLARO_SCREENSHOT_DATA_VIEW");
    if (!target)
        GTEST_SKIP() << "set VELLARO_SCREENSHOT_DATA_VIEW to a .png path to save a picture";
    WrongCrsFolder f;
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.w.app->map_panel->data_view()->done(); }, 30000));
    QTest::qWait(300);
    ASSERT_TRUE(f.w.root->grab().save(QString::fromLocal8Bit(target), "PNG"));
}

TEST(MapView, TheTabChosenIsKept)
{
    fixtures::ScratchDir base("app_map_view_tab");
    {
        Window w(base.path());
        w.app->tabs_log->setCurrentIndex(1);
    }
    Window again(base.path());
    EXPECT_EQ(again.app->tabs_log->currentIndex(), 1);
}

TEST(Screenshot, SavesTheMapViewAfterASplitRunWhenAsked)
{
    const char *target = std::getenv("VELLARO_SCREENSHOT_MAP_VIEW");
    if (!target)
        GTEST_SKIP() << "set VELLARO_SCREENSHOT_MAP_VIEW to a .png path to save a picture";
    AfterSplitRun r(24000);
    r.w.app->tabs_log->setCurrentWidget(&r.panel());
    ASSERT_TRUE(r.wait_for_tiles());
    // In to zoom 17, as a user looking for the lot numbers would.
    QWheelEvent in(QPointF(420, 200), r.canvas().mapToGlobal(QPointF(420, 200)), QPoint(),
                   QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    while (r.canvas().zoom() < 17)
        QApplication::sendEvent(&r.canvas(), &in);
    QTest::qWait(1500);
    QTest::mouseMove(&r.canvas(), QPoint(300, 200));
    QTest::qWait(1500);
    ASSERT_TRUE(r.w.root->grab().save(QString::fromLocal8Bit(target), "PNG"));
}

} // namespace
