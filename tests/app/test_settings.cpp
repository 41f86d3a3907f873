// The window's choices kept between starts, and folders dropped onto it.

#include "AppTestSupport.h"
#include "Fixtures.h"
#include "ZipFixtures.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fstream>

using namespace vellaro;
using namespace vellaro::apptest;

namespace {

QString qt_path(const fs::path &p)
{
    return QString::fromStdString(path_to_utf8(p));
}

// Drops `target` onto the window; true when the window took it.
bool drop_onto(QWidget *root, const fs::path &target)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(qt_path(target))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(root, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(root, &drop);
    return drop.isAccepted();
}

} // namespace

// The last folder, encoding, columns, styles, coordinate system, engine,
// memory, OSM file and split choices come back at the next start; the folder chooser
// opens at the last folder.
TEST(Settings, ChoicesComeBackAtTheNextStart)
{
    fixtures::ScratchDir base("app_settings");
    fixtures::ScratchDir data("app_settings_data");
    fixtures::write_fixture(data / "parcels.shp",
                            fixtures::cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 1));
    struct Kept
    {
        ChoiceCombo *BatchConverterApp::*combo;
        QString label;
    };
    const Kept kept[] = {
        {&BatchConverterApp::combo_enc, "cp949"},
        {&BatchConverterApp::combo_name, "PNU"},
        {&BatchConverterApp::combo_tag, "BCHK"},
        {&BatchConverterApp::combo_crs, "EPSG:5186 (중부원점 2010, 연속지적도)"},
        {&BatchConverterApp::combo_line_style, "지적경계 (boundary=administrative)"},
        {&BatchConverterApp::combo_point_style, "단순 점 (natural=point)"},
        {&BatchConverterApp::combo_engine, "Osmosis"},
        {&BatchConverterApp::combo_memory, "16G"},
        {&BatchConverterApp::combo_split_len, "2 (도)"},
        {&BatchConverterApp::combo_split_col, "A2"},
    };
    {
        Window first(base.path());
        first.wait_for_startup_check();
        BatchConverterApp &app = *first.app;
        app.choose_folder = [&](const QString &) { return qt_path(data.path()); };
        app.btn_browse->click();
        ASSERT_TRUE(app.var_split.get()); // COL_ADM_SE found
        for (const Kept &k : kept)
            (app.*k.combo)->setCurrentText(k.label); // as picks in the lists
        app.chk_split->click(); // switched off by hand
        EXPECT_TRUE(app.chk_keep_osm->isChecked()); // checked at first
        app.chk_keep_osm->click();
    }

    Window second(base.path());
    second.wait_for_startup_check();
    BatchConverterApp &app = *second.app;
    EXPECT_EQ(app.target_dir, path_to_utf8(data.path()));
    EXPECT_EQ(app.entry_dir->text(), qt_path(data.path()));
    EXPECT_EQ(app.shp_files, std::vector<std::string> {"parcels.shp"});
    for (const Kept &k : kept)
        EXPECT_EQ((app.*k.combo)->label(), k.label);
    EXPECT_FALSE(app.var_split.get());
    EXPECT_FALSE(app.chk_keep_osm->isChecked());
    EXPECT_FALSE(app.combo_split_col->isEnabled());
    EXPECT_TRUE(app.combo_memory->isEnabled()); // Osmosis chosen
    QString chooser_start;
    app.choose_folder = [&](const QString &start) {
        chooser_start = start;
        return QString();
    };
    app.btn_browse->click();
    EXPECT_EQ(chooser_start, qt_path(data.path()));
}

// A remembered folder that is gone and labels the lists no longer hold are
// passed over: the window starts with its defaults there.
TEST(Settings, WhatNoLongerExistsIsPassedOver)
{
    fixtures::ScratchDir base("app_settings_gone");
    {
        std::ofstream ini(base / "settings.ini");
        ini << "[General]\nfolder=" << path_to_utf8(base / "gone") << "\nengine=자동\n"
            << "crs=EPSG:9999\nencoding=cp949\n";
    }
    Window w(base.path());
    w.wait_for_startup_check();
    EXPECT_TRUE(w.app->target_dir.empty());
    EXPECT_EQ(w.app->combo_engine->label(), QStringLiteral("내장"));
    EXPECT_EQ(w.app->combo_crs->label(), QStringLiteral("자동 감지"));
    EXPECT_EQ(w.app->combo_enc->label(), QStringLiteral("cp949"));
}

// A folder, or a shapefile or zip, dropped onto the window chooses that folder.
TEST(Settings, DroppedFolderOrShapefileIsChosen)
{
    fixtures::ScratchDir base("app_drop");
    fixtures::ScratchDir data("app_drop_data");
    const fs::path a = data / "a";
    const fs::path b = data / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    fixtures::write_fixture(a / "x.shp",
                            fixtures::cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1));
    fixtures::write_fixture(b / "y.shp",
                            fixtures::cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1));
    std::ofstream(b / "notes.txt") << "not a map\n";
    Window w(base.path());
    w.wait_for_startup_check();

    EXPECT_TRUE(drop_onto(w.root.get(), a));
    EXPECT_EQ(w.app->target_dir, path_to_utf8(a));
    EXPECT_EQ(w.app->shp_files, std::vector<std::string> {"x.shp"});
    EXPECT_FALSE(drop_onto(w.root.get(), b / "notes.txt"));
    EXPECT_EQ(w.app->target_dir, path_to_utf8(a));
    EXPECT_TRUE(drop_onto(w.root.get(), b / "y.shp"));
    EXPECT_EQ(w.app->target_dir, path_to_utf8(b));
    EXPECT_EQ(w.app->entry_dir->text(), qt_path(b));

    // A downloaded zip: its folder, whose zips are read as they are.
    const fs::path c = data / "c";
    fs::create_directories(c);
    fixtures::write_zip(
        c / "LSMD_CONT_LDREG_서울_서초구.zip",
        fixtures::shapefile_entries(a / "x.shp", "LSMD_CONT_LDREG_11650_202510", false));
    EXPECT_TRUE(drop_onto(w.root.get(), c / "LSMD_CONT_LDREG_서울_서초구.zip"));
    EXPECT_EQ(w.app->target_dir, path_to_utf8(c));
    EXPECT_EQ(w.app->shp_files,
              std::vector<std::string> {
                  "LSMD_CONT_LDREG_서울_서초구.zip/LSMD_CONT_LDREG_11650_202510.shp"});
}

// "📂 결과 폴더 열기" is offered again at the next start for the folder the
// last run named, while that folder holds maps.
TEST(Settings, TheResultFolderComesBackWhileItHoldsMaps)
{
    fixtures::ScratchDir base("app_settings_result");
    fixtures::ScratchDir maps("app_settings_result_maps");
    {
        Window w(base.path());
        EXPECT_FALSE(w.app->btn_open_result->isEnabled());
        w.app->set_result_folder(maps.path());
    }
    struct Case
    {
        const char *name;
        bool map_there;
    };
    for (const Case c : {Case {"no map", false}, Case {"a map", true}}) {
        SCOPED_TRACE(c.name);
        if (c.map_there)
            std::ofstream(maps / "서울특별시_11000.map") << "a map";
        Window w(base.path());
        EXPECT_EQ(w.app->btn_open_result->isEnabled(), c.map_there);
        EXPECT_EQ(w.app->result_folder, c.map_there ? fs::absolute(maps.path()) : fs::path());
    }
}
