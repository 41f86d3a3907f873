// The window's commands: choosing the working folder and reading its columns,
// the run button, the help button and the web link.

#include "AppTestSupport.h"
#include "Fixtures.h"
#include "Help.h"
#include "OptionTables.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

using namespace vellaro;
using namespace vellaro::apptest;
using fixtures::FixtureColumn;
using fixtures::FixtureLayer;

namespace {

QString qt_path(const fs::path &p)
{
    return QString::fromStdString(path_to_utf8(p));
}

// A one-row polygon shapefile with text columns named `columns`.
void write_shapefile(const fs::path &shp, const std::vector<std::string> &columns,
                     Encoding enc = Encoding::Utf8, const std::string &value = "v")
{
    FixtureLayer fx;
    fx.encoding = enc;
    std::vector<Value> values;
    for (const std::string &name : columns) {
        fx.columns.push_back(FixtureColumn {name});
        values.emplace_back(value);
    }
    fx.rows.push_back({values, fixtures::square_wkt(0, 0, 10)});
    fixtures::write_fixture(shp, fx);
}

std::string read_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class CommandsTest : public ::testing::Test
{
protected:
    CommandsTest()
    {
        w.wait_for_startup_check();
        app.log_text->clear();
    }

    // Chooses `folder` through the folder chooser (empty: cancel).
    void choose(const QString &folder)
    {
        app.choose_folder = [this, folder](const QString &start) {
            chooser_start = start;
            return folder;
        };
        app.btn_browse->click();
    }

    fixtures::ScratchDir base {"app_commands"};
    fixtures::ScratchDir data {"app_commands_data"};
    Window w {base.path()};
    BatchConverterApp &app = *w.app;
    QString chooser_start;
};

} // namespace

TEST_F(CommandsTest, ChoosingAFolderListsItsShapefilesAndProposesColumns)
{
    const fs::path folder = data.path() / "first";
    fs::create_directories(folder / "sub.shp");
    write_shapefile(folder / "a.shp", {"fclass", "TAG", "Jibun", "NAME", "A1", "SIGUNGU_CD"});
    write_shapefile(folder / "b.shp", {"x"});
    std::ofstream(folder / "c.shp.xml") << "<x/>";

    choose(qt_path(folder));
    EXPECT_EQ(chooser_start, qt_path(base.path()));
    EXPECT_EQ(app.target_dir, path_to_utf8(folder));
    EXPECT_EQ(app.entry_dir->text(), qt_path(folder));
    std::vector<std::string> listed = app.shp_files;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string> {"a.shp", "b.shp", "sub.shp"}));

    // Every listed file is read; the first one's columns come first.
    app.shp_files = {"a.shp", "b.shp"};
    app.log_text->clear();
    app.var_split.set(false);
    app.toggle_split_ui();
    app.btn_load_columns->click();
    const QStringList columns = {"fclass", "TAG", "Jibun", "NAME", "A1", "SIGUNGU_CD", "x"};
    EXPECT_EQ(app.combo_tag->choices(), columns);
    // The name column may be none: maps without lot numbers.
    EXPECT_EQ(app.combo_name->choices(), columns + QStringList {"(없음: 지번 없이)"});
    EXPECT_EQ(app.combo_split_col->choices(), columns);
    EXPECT_EQ(app.combo_tag->label(), QStringLiteral("fclass"));
    EXPECT_EQ(app.combo_name->label(), QStringLiteral("Jibun"));
    EXPECT_EQ(app.combo_split_col->label(), QStringLiteral("A1"));
    EXPECT_TRUE(app.var_split.get());
    EXPECT_TRUE(app.combo_split_col->isEnabled());
    EXPECT_TRUE(app.combo_split_len->isEnabled());
    // b.shp has neither column: it is said at once, not at the end of a run.
    EXPECT_EQ(
        console_texts(app.log_text),
        (std::vector<QString> {
            "✅ 자동분할 기준: A1", "✅ 컬럼 로드 (utf-8)",
            "⚠️ 파일마다 컬럼이 다릅니다. 파일마다 다음 컬럼을 씁니다:",
            "   · b.shp: 'Jibun', 'A1' 컬럼이 없어 변환하면 실패합니다 (이 파일의 컬럼: x)",
            "   · 나머지 1개 파일: Name 컬럼 'Jibun', 분할 기준 'A1'",
            "   Name 컬럼이나 분할 기준을 직접 바꾸면 모든 파일에 그 컬럼을 씁니다."}));

    // A file without a split column switches split mode off; the lists keep
    // the labels they showed.
    const fs::path second = data.path() / "second";
    fs::create_directories(second);
    write_shapefile(second / "only.shp", {"쪽번호"}, Encoding::Cp949, "값");
    app.log_text->clear();
    choose(qt_path(second));
    EXPECT_EQ(app.shp_files, (std::vector<std::string> {"only.shp"}));
    EXPECT_FALSE(app.var_split.get());
    EXPECT_FALSE(app.combo_split_col->isEnabled());
    EXPECT_EQ(app.combo_split_col->label(), QStringLiteral("A1"));
    EXPECT_EQ(app.combo_tag->label(), QStringLiteral("fclass"));
    EXPECT_EQ(app.combo_tag->choices(), QStringList {QStringLiteral("쪽번호")});
    EXPECT_EQ(console_texts(app.log_text),
              (std::vector<QString> {"📂 선택: 1개 파일", "✅ 컬럼 로드 (cp949)"}));
    EXPECT_EQ(console_lines(app.log_text).front().colour, QColor("#00FF00"));
}

// Files of another layer, its lot numbers in another column, once gave maps
// without lot numbers when it came first: every file is read, each that
// differs keeps its own columns, and the window says so when the folder is
// chosen. A column the user picks goes for every file.
TEST_F(CommandsTest, FilesWhoseColumnsDifferEachTakeTheirOwnAndTheWindowSaysSo)
{
    const fs::path folder = data.path() / "mixed";
    fs::create_directories(folder);
    write_shapefile(folder / "A_bldg.shp", {"PNU", "NAME", "A1"});
    for (const char *f : {"LSMD_11650.shp", "LSMD_11680.shp"})
        write_shapefile(folder / f, {"PNU", "JIBUN", "COL_ADM_SE"});
    choose(qt_path(folder));
    app.shp_files = {"A_bldg.shp", "LSMD_11650.shp", "LSMD_11680.shp"};
    app.log_text->clear();
    app.btn_load_columns->click();

    EXPECT_EQ(app.combo_name->label(), QStringLiteral("JIBUN"));
    EXPECT_EQ(app.combo_split_col->label(), QStringLiteral("COL_ADM_SE"));
    EXPECT_EQ(app.combo_name->choices(),
              (QStringList {"PNU", "NAME", "A1", "JIBUN", "COL_ADM_SE", "(없음: 지번 없이)"}));
    EXPECT_EQ(
        console_texts(app.log_text),
        (std::vector<QString> {
            "✅ 자동분할 기준: COL_ADM_SE", "✅ 컬럼 로드 (utf-8)",
            "⚠️ 파일마다 컬럼이 다릅니다. 파일마다 다음 컬럼을 씁니다:",
            "   · A_bldg.shp: Name 컬럼 'NAME', 분할 기준 'A1'",
            "   · 나머지 2개 파일: Name 컬럼 'JIBUN', 분할 기준 'COL_ADM_SE'",
            "   Name 컬럼이나 분할 기준을 직접 바꾸면 모든 파일에 그 컬럼을 씁니다."}));
    // A picture of what the window says, when asked for.
    if (const char *target = std::getenv("VELLARO_COLUMNS_SCREENSHOT")) {
        w.root->resize(1100, 900);
        w.root->show();
        QTest::qWait(100);
        EXPECT_TRUE(w.root->grab().save(QString::fromLocal8Bit(target), "PNG"));
    }
    const std::map<std::string, std::string> name_of {{"A_bldg.shp", "NAME"}};
    const std::map<std::string, std::string> split_of {{"A_bldg.shp", "A1"}};
    RunSettings s = app.take_run_settings();
    EXPECT_EQ(s.sel_name, "JIBUN");
    EXPECT_EQ(s.name_column_of, name_of);
    EXPECT_EQ(s.split_column_of, split_of);

    // The user's own choice: that column for every file.
    app.combo_name->show_label(QStringLiteral("PNU"));
    s = app.take_run_settings();
    EXPECT_TRUE(s.name_column_of.empty());
    EXPECT_EQ(s.split_column_of, split_of);
    app.combo_split_col->show_label(QStringLiteral("PNU"));
    EXPECT_TRUE(app.take_run_settings().split_column_of.empty());
    app.combo_name->show_label(QStringLiteral("(없음: 지번 없이)"));
    EXPECT_EQ(app.take_run_settings().sel_name, "");
}

TEST_F(CommandsTest, CancelledChoiceEmptyFolderAndUnreadableFileChangeNothing)
{
    const fs::path good = data.path() / "good";
    fs::create_directories(good);
    write_shapefile(good / "p.shp", {"NAME", "ADM_CD"});
    choose(qt_path(good));
    app.log_text->clear();

    const auto unchanged = [&](const std::string &folder, std::size_t files) {
        EXPECT_EQ(app.target_dir, folder);
        EXPECT_EQ(app.shp_files.size(), files);
        EXPECT_EQ(app.combo_name->label(), QStringLiteral("NAME"));
        EXPECT_EQ(app.combo_split_col->label(), QStringLiteral("ADM_CD"));
        EXPECT_EQ(app.combo_tag->choices(), (QStringList {"NAME", "ADM_CD"}));
        EXPECT_TRUE(app.var_split.get());
    };

    // Cancel: nothing changes and nothing is logged.
    choose(QString());
    unchanged(path_to_utf8(good), 1);
    EXPECT_TRUE(console_texts(app.log_text).empty());

    // A folder without shapefiles: the count line only.
    const fs::path empty = data.path() / "empty";
    fs::create_directories(empty);
    choose(qt_path(empty));
    unchanged(path_to_utf8(empty), 0);
    EXPECT_EQ(console_texts(app.log_text), std::vector<QString> {"📂 선택: 0개 파일"});
    app.btn_load_columns->click(); // nothing to read
    EXPECT_EQ(console_texts(app.log_text).size(), 1u);

    // A damaged shapefile: the count line, then silence.
    const fs::path broken = data.path() / "broken";
    fs::create_directories(broken);
    std::ofstream(broken / "x.shp", std::ios::binary) << "not a shapefile";
    app.log_text->clear();
    choose(qt_path(broken));
    unchanged(path_to_utf8(broken), 1);
    EXPECT_EQ(console_texts(app.log_text), std::vector<QString> {"📂 선택: 1개 파일"});

    // A folder that cannot be listed: the new folder is kept, the old list stays.
    app.log_text->clear();
    choose(qt_path(data.path() / "missing"));
    EXPECT_EQ(app.entry_dir->text(), qt_path(data.path() / "missing"));
    EXPECT_EQ(app.shp_files, std::vector<std::string> {"x.shp"});
    EXPECT_TRUE(console_texts(app.log_text).empty());
}

// A folder typed into the path field is the working folder once the user
// presses Enter, "🔄 컬럼 읽기" or the run button; a path that is no folder is
// refused and the field shows the working folder again.
TEST_F(CommandsTest, ATypedFolderIsTakenAndAPathThatIsNoFolderRefused)
{
    const auto folder_with = [&](const std::string &name, const std::string &column) {
        fs::path dir = data.path() / name;
        fs::create_directories(dir);
        write_shapefile(dir / (name + ".shp"), {column});
        return dir;
    };
    const fs::path first = folder_with("first", "A");
    const fs::path second = folder_with("second", "B");
    const fs::path third = folder_with("third", "C");
    const fs::path fourth = folder_with("fourth", "D");
    choose(qt_path(first));

    const auto working_folder_is = [&](const fs::path &dir, const std::string &column) {
        EXPECT_EQ(app.target_dir, path_to_utf8(dir));
        EXPECT_EQ(app.entry_dir->text(), qt_path(dir));
        EXPECT_EQ(app.shp_files, std::vector<std::string> {path_to_utf8(dir.filename()) + ".shp"});
        EXPECT_EQ(app.combo_tag->choices(), QStringList {QString::fromStdString(column)});
    };
    struct Way
    {
        const char *name;
        std::function<void()> press;
        fs::path folder;
        std::string column;
    };
    const Way ways[] = {
        {"Enter", [&] { QTest::keyClick(app.entry_dir, Qt::Key_Return); }, second, "B"},
        {"컬럼 읽기", [&] { app.btn_load_columns->click(); }, third, "C"},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        app.entry_dir->setText(qt_path(way.folder));
        way.press();
        working_folder_is(way.folder, way.column);
    }

    // A file, a missing path and an empty field are no folders.
    for (const QString &typed :
         {qt_path(third / "third.shp"), qt_path(data.path() / "없는 폴더"), QString()}) {
        SCOPED_TRACE(typed.toStdString());
        app.log_text->clear();
        app.entry_dir->setText(typed);
        QTest::keyClick(app.entry_dir, Qt::Key_Return);
        working_folder_is(third, "C");
        EXPECT_EQ(console_texts(app.log_text),
                  std::vector<QString> {"❌ 폴더가 아닙니다: '" + typed
                                        + "'. 있는 폴더의 경로를 입력하거나 '📂 찾기'로 폴더를 "
                                          "고르세요."});
    }

    // A path copied with its quotes names the folder inside them.
    app.entry_dir->setText(QStringLiteral(" \"") + qt_path(second) + QStringLiteral("\" "));
    QTest::keyClick(app.entry_dir, Qt::Key_Return);
    working_folder_is(second, "B");

    // The run button takes the typed folder and leaves the user to look at
    // it: nothing runs on a folder the field does not show.
    app.log_text->clear();
    app.entry_dir->setText(qt_path(fourth));
    const auto boxes = closing_boxes([&] { app.btn_run->click(); });
    EXPECT_TRUE(boxes.empty());
    working_folder_is(fourth, "D");
    EXPECT_FALSE(app.run_active());
    EXPECT_FALSE(fs::exists(base / "tag-mapping-run.xml"));
    EXPECT_EQ(console_texts(app.log_text).back(),
              "📂 입력한 폴더를 작업 폴더로 읽었습니다. 컬럼과 설정을 확인한 뒤 '🚀 지도 "
              "생성'을 다시 누르세요.");
}

TEST(RunButton, ChecksComeFirstAndOnlyTheFirstFailingOneShowsABox)
{
    struct Case
    {
        const char *name;
        bool has_geometry;
        bool folder_chosen;
        QString title;
        QString text;
    };
    const Case cases[] = {
        {"no folder", true, false, "경고", "폴더 선택 필요"},
        {"no folder and no engine", false, false, "경고", "폴더 선택 필요"},
        {"no engine", false, true, "오류", "GEOS 필요"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::ScratchDir base("app_run_checks");
        Window w(base.path(), c.has_geometry);
        w.wait_for_startup_check();
        w.app->log_text->clear();
        if (c.folder_chosen)
            w.app->target_dir = path_to_utf8(base.path());
        const auto boxes = closing_boxes([&] { w.app->btn_run->click(); });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, c.title);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_TRUE(w.app->btn_run->isEnabled());
        EXPECT_TRUE(w.app->log_text->toPlainText().isEmpty());
        EXPECT_FALSE(fs::exists(base / "tag-mapping-run.xml"));
    }
}

TEST_F(CommandsTest, RunSettingsAreTheSelectionsLookedUpInTheOptionTables)
{
    app.target_dir = "/data/parcels";
    app.shp_files = {"a.shp", "b.shp"};
    app.combo_tag->set_choices({"fclass", "NAME"});
    app.combo_tag->show_label("fclass");
    app.combo_name->show_label("NAME"); // a label not among the choices
    app.combo_enc->show_label("euc-kr");
    app.combo_crs->show_label("EPSG:5174 (중부원점)");
    app.combo_line_style->show_label("지적경계 (boundary=administrative)");
    app.combo_point_style->show_label("단순 점 (natural=point)");
    app.combo_split_len->show_label("2 (도)");
    app.chk_split->click();

    RunSettings s = app.take_run_settings();
    EXPECT_EQ(s.sel_tag, "fclass");
    EXPECT_EQ(s.sel_name, "NAME");
    EXPECT_EQ(s.enc_opt, "euc-kr");
    EXPECT_EQ(s.target_crs_code, std::optional<std::string>("EPSG:5174"));
    EXPECT_EQ(s.split_col, "");
    EXPECT_EQ(s.split_prefix, std::optional<std::size_t>(2));
    EXPECT_EQ(s.line_style, (TagPair {"boundary", "administrative"}));
    EXPECT_EQ(s.point_style, (TagPair {"natural", "point"}));
    EXPECT_EQ(s.outline_zoom, 13);
    EXPECT_EQ(s.label_zoom, 16);
    EXPECT_TRUE(s.split);
    EXPECT_EQ(s.target_dir, "/data/parcels");
    EXPECT_EQ(s.shp_files, app.shp_files);
    EXPECT_TRUE(s.keep_osm);
    app.chk_keep_osm->click();
    EXPECT_FALSE(app.take_run_settings().keep_osm);
    // The cadastral pair and the first zooms, as chosen.
    app.combo_line_style->show_label("지적도 전용 (cadastre=parcel / cadastre=lot)");
    app.combo_point_style->show_label("지적도 전용 (cadastre=parcel / cadastre=lot)");
    app.combo_outline_zoom->show_label("15");
    app.combo_label_zoom->show_label("18");
    s = app.take_run_settings();
    EXPECT_EQ(s.line_style, (TagPair {"cadastre", "parcel"}));
    EXPECT_EQ(s.point_style, (TagPair {"cadastre", "lot"}));
    EXPECT_EQ(s.outline_zoom, 15);
    EXPECT_EQ(s.label_zoom, 18);

    // Labels the tables do not hold fall back; "자동 감지" means no code.
    app.combo_crs->show_label("자동 감지");
    EXPECT_EQ(app.take_run_settings().target_crs_code, std::nullopt);
    app.combo_crs->show_label("EPSG:9999");
    app.combo_line_style->show_label("unknown");
    app.combo_point_style->show_label("");
    s = app.take_run_settings();
    EXPECT_EQ(s.target_crs_code, std::nullopt);
    EXPECT_EQ(s.line_style, (TagPair {"highway", "path"}));
    EXPECT_EQ(s.point_style, (TagPair {"place", "locality"}));
}

TEST_F(CommandsTest, RunSettingsTakeTheMapEngine)
{
    const struct
    {
        const char *label;
        EngineChoice engine;
    } cases[] = {{"자동", EngineChoice::Auto},
                 {"내장", EngineChoice::Builtin},
                 {"Osmosis", EngineChoice::Osmosis},
                 {"other", EngineChoice::Auto}};
    for (const auto &c : cases) {
        app.combo_engine->show_label(QString::fromUtf8(c.label));
        EXPECT_EQ(app.take_run_settings().engine, c.engine) << c.label;
    }
}

TEST_F(CommandsTest, HelpFileIsCreatedOnceAndOpened)
{
    std::vector<fs::path> opened;
    app.open_file = [&](const fs::path &p) {
        opened.push_back(p);
        return true;
    };
    const fs::path help = base / "help.txt";
    const auto on_disk = [](std::string_view text) {
        std::string out;
        for (char ch : text)
            out += ch == '\n' ? std::string(kLineEnd) : std::string(1, ch);
        return out;
    };
    const std::string current = on_disk(default_help_text());
    // What the window does today: engines, stop, coordinate systems, where maps go, phones.
    for (const char *topic :
         {"내장", "Osmosis", "⏹ 중지", "EPSG:5186", "split_result", "📂 결과 폴더 열기",
          "휴대폰", "* 문의: ", "OruxMaps", "Locus Map", "c:geo", "배경지도", "vellaro-theme.xml",
          "vellaro-theme.zip", "vellaro-theme-rules.xml", "경계 확대", "지번 확대"})
        EXPECT_NE(current.find(topic), std::string::npos) << topic;
    // Every style, with what the default and the shipped theme draw with it.
    for (const auto *options : {&DEFAULT_LINE_OPTIONS, &DEFAULT_POINT_OPTIONS})
        for (const StyleOption &o : *options) {
            EXPECT_NE(current.find("- " + o.label + "\n"), std::string::npos) << o.label;
            if (!o.looks.shipped_theme.empty()) {
                EXPECT_NE(current.find(o.looks.shipped_theme), std::string::npos) << o.label;
            }
        }

    struct Step
    {
        const char *name;
        std::function<void()> before;
        std::string content_after;
    };
    const Step steps[] = {
        {"first press creates it", [] {}, current},
        {"an edited file stays", [&] { std::ofstream(help, std::ios::binary) << "mine"; }, "mine"},
        {"an empty file stays", [&] { std::ofstream(help, std::ios::binary); }, ""},
        {"a deleted file comes back", [&] { fs::remove(help); }, current},
        {"the earlier default text, never edited, is brought up to date",
         [&] { std::ofstream(help, std::ios::binary) << on_disk(EARLIER_HELP_TEXT); }, current},
        {"the last version's default text too",
         [&] { std::ofstream(help, std::ios::binary) << on_disk(EARLIER_HELP_TEXT_2); }, current},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        const auto boxes = closing_boxes([&] { app.btn_help->click(); });
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(read_bytes(help), step.content_after);
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), help);
    }
    EXPECT_EQ(opened.size(), 6u);
    EXPECT_TRUE(app.log_text->toPlainText().isEmpty());
}

// No viewer for the help file: its text is shown in a box, with where it lies.
TEST_F(CommandsTest, HelpFileThatCannotBeOpenedIsShownInABox)
{
    app.open_file = [](const fs::path &) { return false; };
    std::ofstream(base / "help.txt", std::ios::binary) << "my own notes\n";
    const auto boxes = closing_boxes([&] { app.btn_help->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("알림"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("my own notes\n"));
    EXPECT_EQ(boxes[0].informative,
              QStringLiteral("도움말 파일을 열 수 없어 여기에 보여 드립니다.\n위치: ")
                  + qt_path(fs::absolute(base / "help.txt")));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);

    // The platform opener reports a command that cannot be started, and one
    // that ends in failure (xdg-open without an application for the file).
    EXPECT_FALSE(run_opener_command("/nonexistent/opener", base / "help.txt"));
    EXPECT_FALSE(run_opener_command("false", base / "help.txt"));
    EXPECT_TRUE(run_opener_command("true", base / "help.txt"));
}

TEST_F(CommandsTest, LinkOpensTheMakersSite)
{
    std::vector<QUrl> urls;
    app.open_url = [&](const QUrl &url) { urls.push_back(url); };
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app.lbl_link, &right);
    EXPECT_TRUE(urls.empty());
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app.lbl_link, &left);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], QUrl(QStringLiteral("https://" MAKER_WEB_ADDRESS)));
}
