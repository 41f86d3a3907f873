// The main window right after start, its layout, the split switch, the log
// console and the start-up check.

#include "AppTestSupport.h"
#include "Fixtures.h"
#include "OptionTables.h"
#include "Startup.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtGui/qtestsupport_gui.h>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

using namespace vellaro;
using namespace vellaro::apptest;

namespace {

// Builds the converter's window over a scratch program folder and compares its widgets, log lines
// and stored files with expected values. Tests on this fixture get a fresh folder and window; the
// start-up tests build their own, because the folder's contents have to be in place before the
// window exists. Region codes and start-up log lines appear after a timer fires, so a test that
// needs them calls wait_for_startup_check first. The place tests run the window in child processes
// that share one folder, since the simulated screen is chosen when a process starts.
class MainWindowTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // window opens over it, and the window must be gone before the folder object is. The reference
    // to the app comes last because it is taken from the finished window.
    fixtures::ScratchDir base {"app_window"};
    Window w {base.path()};
    BatchConverterApp &app = *w.app;
};

QString label_of(const ChoiceCombo *c)
{
    return c->label();
}

// Width in pixels of an average character in the widget's own font, so expected widths can be
// written in characters and hold whatever font the test machine has.
int avg(const QWidget *w)
{
    return QFontMetrics(w->font()).averageCharWidth();
}

} // namespace

// Reads the window without showing it or waiting for the start-up check, so the log and the region
// codes are expected to be empty still.
TEST_F(MainWindowTest, StartsWithTheDefaults)
{
    EXPECT_EQ(w.root->windowTitle(), QStringLiteral("vellaro_지적도변환"));
    // The default size within the test's 800×800 screen, room left for the frame.
    EXPECT_EQ(w.root->size(), QSize(780, 800 - 40));
    EXPECT_TRUE(app.target_dir.empty());
    EXPECT_TRUE(app.shp_files.empty());
    EXPECT_TRUE(app.SIGUNGU_DICT().empty());

    // One row for a drop-down: what it shows, its choices and whether it can be used. The table
    // has twelve rows, the number NoDropDownTakesTypedTextAndTheEntryChangesNothing also expects,
    // so a new drop-down changes both.
    struct Case
    {
        const char *field;
        ChoiceCombo *combo;
        QString shown;
        // Compared as a whole list, so the order of the choices counts as well as their texts.
        QStringList choices;
        bool enabled;
    };
    // The tag, name and split column lists start without choices. Both split lists start disabled
    // because the split switch starts off.
    const Case cases[] = {
        {"combo_enc", app.combo_enc, "Auto", {"Auto", "cp949", "utf-8", "euc-kr"}, true},
        {"combo_tag", app.combo_tag, "", {}, true},
        {"combo_name", app.combo_name, "", {}, true},
        // Memory serves Osmosis only, and the built-in engine is the default.
        {"combo_memory", app.combo_memory, "8G", {"4G", "8G", "12G", "16G", "24G"}, false},
        {"combo_engine", app.combo_engine, "내장", {"내장", "Osmosis"}, true},
        {"combo_crs",
         app.combo_crs,
         "자동 감지",
         {"자동 감지", "EPSG:5179 (UTM-K)", "EPSG:5174 (중부원점)",
          "EPSG:5186 (중부원점 2010, 연속지적도)", "EPSG:5181 (중부원점 GRS80)",
          "EPSG:4326 (WGS84 경위도)", "EPSG:5187 (동부원점 2010)", "EPSG:32652 (UTM 52N)"},
         true},
        {"combo_line_style",
         app.combo_line_style,
         "등산로 (highway=path) - 점선 [기본]",
         {"등산로 (highway=path) - 점선 [기본]", "비포장 (highway=track) - 갈색",
          "도로 (highway=residential) - 흰색", "지적경계 (boundary=administrative)",
          "물길 (waterway=stream)", "울타리 (barrier=fence)",
          "지적도 전용 (cadastre=parcel / cadastre=lot)"},
         true},
        {"combo_point_style",
         app.combo_point_style,
         "지번/이름 (place=locality) [기본]",
         {"지번/이름 (place=locality) [기본]", "산봉우리 (natural=peak)",
          "관광지 (tourism=attraction)", "단순 점 (natural=point)",
          "지적도 전용 (cadastre=parcel / cadastre=lot)"},
         true},
        {"combo_outline_zoom", app.combo_outline_zoom, "13", {"13", "14", "15", "16"}, true},
        {"combo_label_zoom", app.combo_label_zoom, "16", {"15", "16", "17", "18"}, true},
        {"combo_split_col", app.combo_split_col, "", {}, false},
        {"combo_split_len",
         app.combo_split_len,
         "5 (시/군/구)",
         {"전체", "5 (시/군/구)", "2 (도)"},
         false},
    };
    for (const Case &c : cases) {
        // Adds the row's field name to a failure message; without it a failure in this loop would
        // not tell which drop-down it concerns.
        SCOPED_TRACE(c.field);
        EXPECT_EQ(label_of(c.combo), c.shown);
        EXPECT_EQ(c.combo->choices(), c.choices);
        EXPECT_EQ(c.combo->isEnabled(), c.enabled);
        EXPECT_FALSE(c.combo->isEditable());
        // Memory's tooltip says whom it serves; styles' what themes draw;
        // zooms' what they start.
        const std::set<const ChoiceCombo *> own_tips {app.combo_memory, app.combo_line_style,
                                                      app.combo_point_style, app.combo_outline_zoom,
                                                      app.combo_label_zoom};
        // The other seven lists repeat the shown label as their tooltip. For the lists without
        // choices that means an empty tooltip.
        if (!own_tips.count(c.combo)) {
            EXPECT_EQ(c.combo->toolTip(), c.shown);
        }
    }
    // Each style's tooltip, in the list and on the combo when chosen, says
    // what the default theme and the shipped theme draw with it.
    for (const auto &[combo, options] :
         {std::pair {app.combo_line_style, &DEFAULT_LINE_OPTIONS},
          std::pair {app.combo_point_style, &DEFAULT_POINT_OPTIONS}}) {
        // Item i of the list is compared with entry i of the option table, so the list has to be
        // filled in the table's order.
        for (int i = 0; i < combo->count(); ++i) {
            const QString tip = combo->itemData(i, Qt::ToolTipRole).toString();
            EXPECT_EQ(tip.toStdString(), style_tooltip((*options)[static_cast<std::size_t>(i)]));
            EXPECT_TRUE(tip.contains(QStringLiteral("기본 테마"))
                        && tip.contains(QStringLiteral("동봉 테마")));
        }
        // Both style lists start on their first item, so the combo's own tooltip must be that of
        // item 0.
        EXPECT_EQ(combo->toolTip(), combo->itemData(0, Qt::ToolTipRole).toString());
    }
    // The tooltip's words mean "from 13 on", and 13 is the zoom chosen at the start.
    EXPECT_TRUE(app.combo_outline_zoom->toolTip().contains(QStringLiteral("13부터")));

    // The greyed length list still shows its label.
    EXPECT_EQ(app.combo_split_len->currentText(), QStringLiteral("5 (시/군/구)"));

    // The switch's value and the check box are separate objects; both have to start off, or the
    // first click would leave them at odds.
    EXPECT_FALSE(app.var_split.get());
    EXPECT_FALSE(app.chk_split->isChecked());
    EXPECT_EQ(app.chk_split->text(), QStringLiteral("자동 분할 사용"));
    EXPECT_TRUE(app.entry_dir->text().isEmpty());
    EXPECT_TRUE(app.entry_dir->isEnabled() && !app.entry_dir->isReadOnly());
    EXPECT_EQ(app.lbl_status->text(), QStringLiteral("대기 중..."));
    EXPECT_EQ(app.progress->value(), 0);
    EXPECT_TRUE(app.btn_run->isEnabled());
    EXPECT_EQ(app.btn_stop->text(), QStringLiteral("⏹ 중지"));
    EXPECT_FALSE(app.btn_stop->isEnabled()); // only during a run
    EXPECT_EQ(app.btn_open_result->text(), QStringLiteral("📂 결과 폴더 열기"));
    EXPECT_FALSE(app.btn_open_result->isEnabled()); // once a run has made maps
    EXPECT_TRUE(app.log_text->toPlainText().isEmpty());

    // Texts of the buttons, groups and header.
    EXPECT_EQ(app.btn_run->text(), QStringLiteral("🚀 지도 생성"));
    EXPECT_EQ(app.btn_help->text(), QStringLiteral("프로그램정보"));
    EXPECT_EQ(app.btn_browse->text(), QStringLiteral("📂 찾기"));
    EXPECT_EQ(app.btn_load_columns->text(), QStringLiteral("🔄 컬럼 읽기"));
    EXPECT_EQ(app.lbl_title->text(), QStringLiteral("Vellaro Converter"));
    // QStringLiteral accepts nothing but a string literal, so MAKER_WEB_ADDRESS has to stay a
    // macro that expands to one; a constant variable would not compile here.
    EXPECT_EQ(app.lbl_link->text(), QStringLiteral(MAKER_WEB_ADDRESS));
    EXPECT_EQ(app.lbl_link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(app.lbl_link->font().underline());
    EXPECT_EQ(app.lbl_link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(app.frame_top->title(), QStringLiteral("1. 작업 폴더"));
    EXPECT_EQ(app.left_frame->title(), QStringLiteral("2. 데이터 입력"));
    EXPECT_EQ(app.right_frame->title(), QStringLiteral("3. 스타일 선택"));
    EXPECT_EQ(app.frame_split->title(), QStringLiteral("4. 자동 분할"));
    EXPECT_EQ(app.frame_log->title(), QStringLiteral("로그"));

    // Least widths in average characters: differences between controls of one font.
    const auto least = [](const ChoiceCombo *c) { return c->minimumSizeHint().width(); };
    EXPECT_EQ(least(app.combo_tag) - least(app.combo_enc), 6 * avg(app.combo_enc));
    EXPECT_EQ(least(app.combo_name), least(app.combo_tag));
    EXPECT_EQ(least(app.combo_crs) - least(app.combo_memory), 10 * avg(app.combo_crs));
    EXPECT_EQ(least(app.combo_line_style) - least(app.combo_crs), 10 * avg(app.combo_crs));
    EXPECT_EQ(least(app.combo_split_col), least(app.combo_enc));
    EXPECT_EQ(least(app.combo_split_len), least(app.combo_enc));
    EXPECT_EQ(app.btn_help->width() - app.btn_browse->width(), 4 * avg(app.btn_help));
}

// At the window's first size every drop-down shows its longest label whole,
// and the drop-downs grow with the window.
TEST_F(MainWindowTest, DropDownsShowTheirWholeTextAndGrowWithTheWindow)
{
    w.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.root.get()->windowHandle()));
    // Applies the pending layout at once instead of at a later turn of the event loop, so the
    // widths read below are the final ones.
    w.root->layout()->activate();
    // The tag, name and split column lists are left out: they hold no labels yet, so there would
    // be no text to measure.
    const std::vector<ChoiceCombo *> lists
        = {app.combo_enc,        app.combo_memory,      app.combo_engine,   app.combo_crs,
           app.combo_line_style, app.combo_point_style, app.combo_split_len};
    std::vector<int> widths;
    for (ChoiceCombo *c : lists) {
        SCOPED_TRACE(c->label().toStdString());
        int longest = 0;
        for (const QString &label : c->choices())
            longest = std::max(longest, c->fontMetrics().horizontalAdvance(label));
        // The bare text leaves no room for the box's frame and arrow, hence the second check
        // against the size hint.
        EXPECT_GE(c->width(), longest);
        EXPECT_GE(c->width(), c->sizeHint().width());
        // Each choice's tooltip opens with its whole label (a style's goes on
        // to say what themes draw with it).
        for (int i = 0; i < c->count(); ++i)
            EXPECT_TRUE(c->itemData(i, Qt::ToolTipRole).toString().startsWith(c->itemText(i)))
                << c->itemText(i).toStdString();
        // Kept in the order of lists, so that index i means the same drop-down in the comparison
        // after the resize.
        widths.push_back(c->width());
    }
    w.root->resize(w.root->width() + 200, w.root->height());
    // A window system may deliver the new size later, so the test waits for it, up to a minute.
    // The 980 is the starting width of 780 plus 200; another default width needs another number
    // here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.root->width() == 980; }, 60000));
    w.root->layout()->activate();
    // The memory and engine lists are exempt from growing; the other five must become strictly
    // wider than before.
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (lists[i] != app.combo_memory && lists[i] != app.combo_engine) {
            EXPECT_GT(lists[i]->width(), widths[i]) << lists[i]->label().toStdString();
        }
}

TEST_F(MainWindowTest, SplitSwitchEnablesAndDisablesBothLists)
{
    // Picks a choice other than the default, so that a switch which put the list back to its
    // default would be noticed. It is set while the list is still disabled.
    app.combo_split_len->show_label(QStringLiteral("2 (도)"));
    // The values are the states expected after a click: the switch starts off, so four clicks give
    // on, off, on, off. Going round twice shows that enabling works again after a disabling.
    for (const bool on : {true, false, true, false}) {
        app.chk_split->click();
        EXPECT_EQ(app.var_split.get(), on);
        EXPECT_EQ(app.combo_split_col->isEnabled(), on);
        EXPECT_EQ(app.combo_split_len->isEnabled(), on);
        EXPECT_EQ(app.combo_split_len->label(), QStringLiteral("2 (도)"));
        EXPECT_EQ(app.combo_split_col->label(), QString());
        // Enabling the column list does not fill it; it stays empty, with an empty label, through
        // all four clicks.
        EXPECT_EQ(app.combo_split_col->count(), 0);
    }
    // Setting the switch is not a click: the lists follow only toggle_split_ui.
    app.var_split.set(true);
    // The switch now says on while the list is still disabled from the last click, so code that
    // sets the switch itself must call toggle_split_ui afterwards.
    EXPECT_FALSE(app.combo_split_col->isEnabled());
    app.toggle_split_ui();
    EXPECT_TRUE(app.combo_split_col->isEnabled());
}

TEST_F(MainWindowTest, ExtraHeightGoesToTheLogAndTheMiddleGroupsShareExtraWidth)
{
    w.root->show();
    // Resizes, waits until the window reports the size, then applies the layout so that child
    // sizes can be read at once. The lambda returns nothing because ASSERT_TRUE can be used only
    // in a void function.
    const auto grow = [&](QSize size) {
        w.root->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.root->size() == size; }, 60000));
        w.root->layout()->activate();
    };
    QWidget *fixed_height[]
        = {app.frame_header, app.frame_top, app.paned_frame, app.frame_split, app.btn_run};
    // The measurements start from 780 by 850 and are repeated at 980 by 1050, so both directions
    // grow by 200. All of the extra height must reach the log, and the extra width must split into
    // 100 for either middle group.
    grow({780, 850});
    std::vector<int> heights;
    for (QWidget *e : fixed_height)
        heights.push_back(e->height());
    const int log_height = app.frame_log->height();
    const int left = app.left_frame->width();
    const int right = app.right_frame->width();
    const int log_width = app.frame_log->width();
    // The two middle groups stand side by side and must be equally high, whatever their contents
    // need.
    EXPECT_EQ(app.left_frame->height(), app.right_frame->height());
    // The middle groups share the width beyond their natural widths equally.
    EXPECT_NEAR(left - app.left_frame->sizeHint().width(),
                right - app.right_frame->sizeHint().width(), 1);

    grow({980, 1050});
    for (std::size_t i = 0; i < heights.size(); ++i)
        EXPECT_EQ(fixed_height[i]->height(), heights[i]) << i;
    EXPECT_EQ(app.frame_log->height(), log_height + 200);
    EXPECT_EQ(app.frame_log->width(), log_width + 200);
    // Exact, although the shares above may differ by one pixel: a spare width of 37 could split
    // into 18 and 19, and with 200 more into 118 and 119, so both groups still gain exactly 100.
    EXPECT_EQ(app.left_frame->width(), left + 100);
    EXPECT_EQ(app.right_frame->width(), right + 100);
    // The run button takes the row's width that the buttons beside it leave.
    EXPECT_EQ(app.btn_run->width() + 5 + app.btn_stop->width() + 5 + app.btn_open_result->width(),
              w.root->width() - 20);
    // The stop button keeps its natural width, so extra width in the row goes to the run button;
    // the equal y below shows they share that row.
    EXPECT_EQ(app.btn_stop->width(), app.btn_stop->sizeHint().width());
    EXPECT_EQ(app.btn_stop->y(), app.btn_run->y());
    EXPECT_EQ(app.frame_top->width(), w.root->width() - 10);
    // The log console takes the group's extra space.
    EXPECT_GE(app.log_text->height(), app.log_text->sizeHint().height());
}

TEST_F(MainWindowTest, NoDropDownTakesTypedTextAndTheEntryChangesNothing)
{
    // findChildren searches the whole widget tree, so a drop-down nested in any group is counted
    // too.
    const auto combos = w.root->findChildren<QComboBox *>();
    EXPECT_EQ(combos.size(), 12);
    for (const QComboBox *c : combos)
        EXPECT_FALSE(c->isEditable()) << c->currentText().toStdString();

    // setText emits textChanged, so a handler that took over the folder from the entry's text
    // alone would show up in target_dir or in the log.
    app.entry_dir->setText(QStringLiteral("/somewhere/else"));
    EXPECT_TRUE(app.target_dir.empty());
    EXPECT_TRUE(app.log_text->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, ConsoleKeepsEveryLineInItsTagColour)
{
    EXPECT_TRUE(app.log_text->isReadOnly());
    // Zero is Qt's value for no limit on the number of lines, so old lines are not dropped.
    EXPECT_EQ(app.log_text->maximumBlockCount(), 0);
    EXPECT_EQ(app.log_text->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(app.log_text->palette().color(QPalette::Text), QColor(Qt::white));

    // Five calls give seven lines. A leading line break makes an empty line in the message's own
    // colour, an empty message still takes a line, and "\r\n" counts as one break.
    app.log("plain");
    app.log("\n🎉 leading break", LogTag::Info);
    app.log("", LogTag::Warn);
    app.log("two\r\nlines", LogTag::Error);
    app.log("cyan", LogTag::Debug);
    // A message without a tag is expected to carry no colour of its own, which differs from
    // carrying white.
    const std::vector<ConsoleLine> expected = {
        {"plain", std::nullopt},
        {"", QColor("#00FF00")},
        {"🎉 leading break", QColor("#00FF00")},
        {"", QColor("#FFFF00")},
        {"two", QColor("#FF5555")},
        {"lines", QColor("#FF5555")},
        {"cyan", QColor("#00FFFF")},
    };
    EXPECT_EQ(console_lines(app.log_text), expected);
    // The text ends in a line break because a message closes its own line. That leaves an empty
    // last block in the console, which console_lines does not report: seven breaks, seven lines.
    EXPECT_EQ(app.log_text->toPlainText(),
              QStringLiteral("plain\n\n🎉 leading break\n\ntwo\nlines\ncyan\n"));
}

TEST_F(MainWindowTest, ConsoleScrollsToTheEndAndIsNeverTrimmed)
{
    // Shown first so that the console has a real height and its scroll bar a range to move in.
    w.root->show();
    for (int i = 0; i < 3000; ++i)
        app.log("line " + std::to_string(i), LogTag::Info);
    QScrollBar *bar = app.log_text->verticalScrollBar();
    // Without this check the next one could pass with both values at 0, in a console that had
    // nothing to scroll.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0); // the user scrolls to the top
    // One new line must bring the view back to the end even though the user had scrolled away from
    // it.
    app.log("one more");
    EXPECT_EQ(bar->value(), bar->maximum());

    const auto texts = console_texts(app.log_text);
    // 3000 lines from the loop and one more. The exact count also requires that the start-up check
    // has not logged yet. It is an ASSERT because front and back need a list that is not empty.
    ASSERT_EQ(texts.size(), 3001u);
    EXPECT_EQ(texts.front(), QStringLiteral("line 0"));
    EXPECT_EQ(texts.back(), QStringLiteral("one more"));
}

// The start-up check, with and without the geometry engine, over different
// states of the program folder.
TEST(StartupCheck, LogsTheEngineErrorFirstAndThenTheRegionLine)
{
    // A state of the program folder and what the start-up check must log for it. Entry i of
    // colours belongs to entry i of lines, so the two lists need the same length.
    struct Case
    {
        const char *name;
        bool has_geometry;
        // Runs before the window is built, so the start-up check finds the folder in this state.
        std::function<void(const fs::path &)> prepare;
        std::vector<QString> lines;
        std::vector<std::optional<QColor>> colours;
        std::size_t codes;
    };
    const QColor red("#FF5555"), green("#00FF00");
    // Expected in all four cases, since the built-in codes do not depend on the folder. The counts
    // add up, 285 + 253 = 538, and must be changed together with the built-in table.
    const QString kBuiltin
        = QStringLiteral("ℹ️ 내장 지역 코드 538개 (현행 285개, 옛 코드 253개).");
    // A folder without the region file gets a default one with two codes, hence the 2 in the first
    // two cases. An existing file is kept and read, giving 1 for the edited one. Where a folder
    // bears the file's name nothing can be loaded: the line about loaded codes is missing and the
    // table stays empty, but the built-in line still appears.
    const Case cases[] = {
        {"fresh folder",
         true,
         [](const fs::path &) {},
         {"✅ 지역 코드 2개 로드.", kBuiltin},
         {green, green},
         2},
        {"no geometry engine",
         false,
         [](const fs::path &) {},
         {"⚠️ GEOS 없음. 필수.", "✅ 지역 코드 2개 로드.", kBuiltin},
         {red, green, green},
         2},
        {"edited region file",
         true,
         [](const fs::path &base) {
             std::ofstream(base / "sigungu_code.txt", std::ios::binary) << "11000,Seoul\n";
         },
         {"✅ 지역 코드 1개 로드.", kBuiltin},
         {green, green},
         1},
        {"folder bearing the file's name",
         false,
         [](const fs::path &base) { fs::create_directory(base / "sigungu_code.txt"); },
         {"⚠️ GEOS 없음. 필수.", kBuiltin},
         {red, green},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that a region file created in one case cannot change the
        // counts of the next.
        fixtures::ScratchDir base("app_startup");
        c.prepare(base.path());
        Window w(base.path(), c.has_geometry);
        EXPECT_TRUE(w.app->log_text->toPlainText().isEmpty()); // not before the timer
        w.wait_for_startup_check();
        const auto lines = console_lines(w.app->log_text);
        // Must stop the test on a mismatch, because the loop below uses the same index for the
        // logged and the expected lines.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i]);
            EXPECT_EQ(lines[i].colour, c.colours[i]);
        }
        EXPECT_EQ(w.app->SIGUNGU_DICT().size(), c.codes);
        // Holds in all cases: the file was created at start-up, written by the case, or is the
        // folder bearing its name.
        EXPECT_TRUE(fs::exists(base / "sigungu_code.txt"));
    }
}

TEST(StartupCheck, CreatesTheDefaultRegionFileAndLooksUpItsCodes)
{
    fixtures::ScratchDir base("app_startup_regions");
    Window w(base.path());
    EXPECT_TRUE(w.app->SIGUNGU_DICT().empty()); // empty before the load
    w.wait_for_startup_check();
    // Read in binary so that the line ends arrive as stored; text mode on Windows would turn
    // "\r\n" into "\n" and hide a difference from kLineEnd.
    std::ifstream in(base / "sigungu_code.txt", std::ios::binary);
    // The empty braces stand for the end-of-stream iterator, so the whole file is read.
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content,
              std::string("11000,서울특별시") + std::string(kLineEnd) + "41000,경기도"
                  + std::string(kLineEnd));
    // Blanks around a code are ignored. A code found neither in the file nor among the built-in
    // ones comes back unchanged, as "1100" does below.
    EXPECT_EQ(w.app->get_korean_name(" 11000 "), "서울특별시");
    EXPECT_EQ(w.app->get_korean_name("41000"), "경기도");
    EXPECT_EQ(w.app->get_korean_name("1100"), "1100"); // no prefix matching
    EXPECT_EQ(w.app->get_korean_name("11"), "서울특별시"); // built in
}

// With VELLARO_SCREENSHOT=file.png, saves a picture of the window after start
// and the choice of a folder of cadastral parcels.
TEST(Screenshot, SavesTheWindowWhenAsked)
{
    const char *target = std::getenv("VELLARO_SCREENSHOT");
    if (!target)
        GTEST_SKIP() << "set VELLARO_SCREENSHOT to a .png path to save a picture of the window";
    fixtures::ScratchDir base("app_screenshot");
    fixtures::ScratchDir data("app_screenshot_data");
    fixtures::write_fixture(data / "parcels_11000.shp",
                            fixtures::cadastral_layer(Encoding::Cp949, 5186, false));
    Window w(base.path());
    w.root->show();
    // Waits before the folder is chosen, so the start-up lines are in the log when the picture is
    // taken.
    w.wait_for_startup_check();
    // Takes the place of the folder dialog, which would wait for a user, and must be set before
    // the click. The lambda refers to data, which is declared before the window and so outlives
    // it.
    w.app->choose_folder
        = [&](const QString &) { return QString::fromStdString(path_to_utf8(data.path())); };
    w.app->btn_browse->click();
    QTest::qWait(100);
    // The path comes from the environment in the system's own encoding, hence fromLocal8Bit. The
    // format is given outright, so the file name's extension does not decide it.
    ASSERT_TRUE(w.root->grab().save(QString::fromLocal8Bit(target), "PNG"));
}

TEST(QtTranslation, QtsOwnButtonsAreKorean)
{
    // Comes before the two dialogs are created, because they take their texts from the
    // translations installed by then.
    ASSERT_TRUE(install_qt_korean_translation(fs::path(VELLARO_RUNTIME_BASE)));
    QMessageBox box;
    // The buttons have to be added first: button() returns null for one the box does not have.
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("취소"));
    QFileDialog chooser;
    // Asks for the dialog Qt draws itself; a native one takes its texts from the system, not from
    // Qt's translation.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(chooser.labelText(QFileDialog::FileType), QStringLiteral("파일 형식:"));
}

namespace {

// Child process: the window over the program folder VELLARO_TEST_BASE on the
// screen of QT_QPA_PLATFORM, shown; prints "X Y W H x y w h F": its frame,
// its inside, and 1 when every group has the width it needs. With
// VELLARO_TEST_MOVE="x,y,w,h" the window is then given that inside and closed.
int window_place()
{
    // Declared before the app, which is given a pointer to it, so the widget outlives the app.
    QWidget root;
    BatchConverterApp app(&root, AppPaths::under(path_from_utf8(std::getenv("VELLARO_TEST_BASE"))),
                          true);
    root.show();
    (void)QTest::qWaitForWindowExposed(root.windowHandle());
    QTest::qWait(50);
    // frameGeometry includes the title bar and borders, geometry leaves them out. Both are read
    // before any move, so the printed place is the one the window opened with.
    const QRect f = root.frameGeometry();
    const QRect g = root.geometry();
    bool fits = root.width() >= root.minimumSizeHint().width();
    for (const QWidget *group : std::initializer_list<const QWidget *> {
             app.frame_top, app.left_frame, app.right_frame, app.frame_split})
        fits = fits && group->width() >= group->minimumSizeHint().width();
    // start_on_a_laptop splits this line at single spaces and expects nine fields in this order,
    // so the two must change together.
    std::printf("%d %d %d %d %d %d %d %d %d\n", f.x(), f.y(), f.width(), f.height(), g.x(), g.y(),
                g.width(), g.height(), fits ? 1 : 0);
    if (const char *move = std::getenv("VELLARO_TEST_MOVE")) {
        int x = 0, y = 0, w = 0, h = 0;
        // The window moves only when all four numbers could be read; otherwise it is closed where
        // it stands.
        if (std::sscanf(move, "%d,%d,%d,%d", &x, &y, &w, &h) == 4)
            root.setGeometry(x, y, w, h);
        // Lets the move's events be handled first, so the window is closed at its new place and
        // not at the old one.
        QTest::qWait(50);
        root.close();
    }
    // Output to a pipe is buffered, so the line is pushed out before the scenario ends.
    std::fflush(stdout);
    return 0;
}

// Runs while static objects are set up, before main, so the scenario is known by name when a child
// process asks for it. WindowPlace asserts the result.
const bool window_place_registered = register_child_scenario("window-place", &window_place);

struct Placed
{
    QRect frame;
    QRect inside;
    // False by default, so the empty result returned after an unreadable start cannot pass for a
    // window that fits.
    bool fits = false;
};

// A start of the window program on a 1366×768 screen over `base`; `move`, when
// given, is where the user then puts the window before closing it.
Placed start_on_a_laptop(const fs::path &base, const QString &move)
{
    const fs::path screen = base / "laptop.json";
    // The temporary stream closes at the end of this statement, so the screen description is
    // complete on disk before the child reads it.
    std::ofstream(screen)
        << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366,)"
           R"( "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    std::vector<std::pair<QString, QString>> env
        = {{QStringLiteral("QT_QPA_PLATFORM"),
            QStringLiteral("offscreen:configfile=") + QString::fromStdString(path_to_utf8(screen))},
           {QStringLiteral("VELLARO_TEST_BASE"), QString::fromStdString(path_to_utf8(base))}};
    // With an empty move the variable is left unset, and the child then neither moves nor closes
    // its window.
    if (!move.isEmpty())
        env.emplace_back(QStringLiteral("VELLARO_TEST_MOVE"), move);
    const ChildEnd end = run_child_scenario("window-place", env);
    EXPECT_TRUE(end.finished);
    // Trimming removes the line break after the last number; otherwise the ninth field would not
    // equal "1".
    const QString out = QString::fromStdString(end.out).trimmed();
    const QStringList n = out.split(QLatin1Char(' '));
    EXPECT_EQ(n.size(), 9) << out.toStdString();
    // An ASSERT cannot be used in a function that returns a value, so the early return is written
    // out. It keeps the indexes below within the list.
    if (n.size() != 9)
        return {};
    return {QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()),
            QRect(n[4].toInt(), n[5].toInt(), n[6].toInt(), n[7].toInt()),
            n[8] == QStringLiteral("1")};
}

// Writes a rectangle for failure messages, such as "200,60 900x640".
std::string shown(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width())
        + "x" + std::to_string(r.height());
}

} // namespace

// The window fits the screen it opens on, a 1366×768 laptop's among them,
// frame and all, with every group as wide as its contents need; it keeps its
// size and place between starts, and one kept larger than the screen is
// brought within it.
TEST(WindowPlace, FitsTheScreenAndKeepsItsPlace)
{
    ASSERT_TRUE(window_place_registered);
    // All three starts use this folder, so a later one finds the place an earlier one left. Their
    // order matters.
    fixtures::ScratchDir base("app_window_place");
    const QRect laptop(0, 0, 1366, 768);

    // The result describes the window as it opened in a fresh folder; the place passed here is
    // applied afterwards and is what the second start must come back to.
    const Placed first = start_on_a_laptop(base.path(), QStringLiteral("200,60,900,640"));
    EXPECT_TRUE(laptop.contains(first.frame)) << shown(first.frame);
    EXPECT_TRUE(first.fits);
    EXPECT_GE(first.inside.width(), WINDOW_WIDTH);

    // Opens at the first start's last place, then leaves the window at 1900 by 1200 with its
    // corner off the screen, larger than 1366 by 768 both ways.
    const Placed second = start_on_a_laptop(base.path(), QStringLiteral("-300,-200,1900,1200"));
    EXPECT_EQ(second.inside, QRect(200, 60, 900, 640)) << shown(second.inside);

    // Starts from that oversized place without a further move; the frame must now lie within the
    // screen and the groups must still have the width they need.
    const Placed third = start_on_a_laptop(base.path(), QString());
    EXPECT_TRUE(laptop.contains(third.frame)) << shown(third.frame);
    EXPECT_TRUE(third.fits);
}
