// The main window's controls and their places.

#include "BatchConverterApp.h"
#include "LogConsole.h"
#include "MapPanel.h"
#include "OptionTables.h"
#include "WidgetKit.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellaro {

namespace {

constexpr int kGroupInnerMargin = 5;
constexpr int kRunRowSpacing = 5; // between the run and the stop button

ChoiceCombo *make_combo(QWidget *parent, const QStringList &choices, const QString &chosen,
                        int chars)
{
    auto *combo = new ChoiceCombo(parent);
    combo->set_choices(choices);
    combo->show_label(chosen);
    combo->set_min_chars(chars);
    return combo;
}

QGroupBox *make_group(const QString &title, QWidget *parent)
{
    auto *group = new QGroupBox(title, parent);
    return group;
}

QFrame *make_separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QVBoxLayout *window_layout(QWidget *root)
{
    return static_cast<QVBoxLayout *>(root->layout());
}

// One of the seven elements of the window, stretched across its width.
// Each style's tooltip says what the common themes draw with it.
void set_style_tooltips(ChoiceCombo *combo, const std::vector<StyleOption> &options)
{
    QStringList tips;
    for (const StyleOption &o : options)
        tips << QString::fromStdString(style_tooltip(o));
    combo->set_item_tooltips(tips);
}

void add_element(QWidget *root, QWidget *element, int side, int above, int below, int stretch = 0)
{
    auto *box = new QVBoxLayout;
    box->setContentsMargins(side, above, side, below);
    box->setSpacing(0);
    box->addWidget(element);
    window_layout(root)->addLayout(box, stretch);
}

// A grid at the group's top; the column of drop-downs `growing` takes the
// extra width, so that the drop-downs grow with the window.
QGridLayout *top_grid(QGroupBox *group, int growing, int rows)
{
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(kGroupInnerMargin, kGroupInnerMargin, kGroupInnerMargin,
                             kGroupInnerMargin);
    grid->setSpacing(0);
    grid->setColumnStretch(growing, 1);
    grid->setRowStretch(rows, 1);
    return grid;
}

} // namespace

void BatchConverterApp::create_widgets()
{
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    build_header();
    separator = make_separator(root);
    add_element(root, separator, 5, 5, 5);
    build_folder_group();
    build_middle_row();
    build_split_group();

    build_run_row();

    build_log_group();
}

void BatchConverterApp::build_header()
{
    frame_header = new QFrame(root);
    auto *row = new QHBoxLayout(frame_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    lbl_title = new QLabel(QStringLiteral("Vellaro Converter"), frame_header);
    QFont title_font(QStringLiteral("Arial"), 10);
    title_font.setBold(true);
    lbl_title->setFont(title_font);
    row->addWidget(lbl_title);
    row->addStretch(1);

    btn_help = new QPushButton(QStringLiteral("프로그램정보"), frame_header);
    set_char_width(btn_help, 12);
    row->addWidget(btn_help);
    connect(btn_help, &QPushButton::clicked, this, &BatchConverterApp::open_help_file);

    lbl_link = new LinkLabel(QStringLiteral(MAKER_WEB_ADDRESS), frame_header);
    QFont link_font(QStringLiteral("맑은 고딕"), 10);
    link_font.setUnderline(true);
    lbl_link->setFont(link_font);
    QPalette link_colours = lbl_link->palette();
    link_colours.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    lbl_link->setPalette(link_colours);
    lbl_link->setCursor(Qt::PointingHandCursor);
    row->addLayout(padded(lbl_link, 10, 0, 10, 0));
    connect(lbl_link, &LinkLabel::clicked, this, &BatchConverterApp::open_maker_site);

    add_element(root, frame_header, 10, 10, 10);
}

void BatchConverterApp::build_folder_group()
{
    frame_top = make_group(QStringLiteral("1. 작업 폴더"), root);
    auto *row = new QHBoxLayout(frame_top);
    row->setContentsMargins(kGroupInnerMargin, kGroupInnerMargin, kGroupInnerMargin,
                            kGroupInnerMargin);
    row->setSpacing(0);

    entry_dir = new QLineEdit(frame_top);
    connect(entry_dir, &QLineEdit::returnPressed, this, [this] { take_typed_folder(); });
    row->addLayout(padded(entry_dir, 0, 0, 5, 0), 1);

    btn_browse = new QPushButton(QStringLiteral("📂 찾기"), frame_top);
    set_char_width(btn_browse, 8);
    row->addWidget(btn_browse);
    connect(btn_browse, &QPushButton::clicked, this, &BatchConverterApp::select_folder);

    add_element(root, frame_top, 5, 2, 2);
}

void BatchConverterApp::build_middle_row()
{
    paned_frame = new QWidget(root);
    auto *row = new SharedExtraRow(paned_frame);
    build_data_group();
    build_style_group();
    left_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    right_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(left_frame);
    row->addWidget(right_frame);
    row->setSpacing(4); // 2 right of the left group, 2 left of the right group

    add_element(root, paned_frame, 5, 2, 2);
}

void BatchConverterApp::build_data_group()
{
    // 2. Data input.
    left_frame = make_group(QStringLiteral("2. 데이터 입력"), paned_frame);
    auto *left = top_grid(left_frame, 1, 4);
    const auto left_cell = [&](QWidget *w, int r, int c) {
        left->addLayout(padded(w, 0, 2, 0, 2, c == 0 ? Qt::AlignLeft : Qt::Alignment()), r, c);
    };
    left_cell(new QLabel(QStringLiteral("인코딩:"), left_frame), 0, 0);
    combo_enc = make_combo(left_frame, to_qt_list(ENCODING_CHOICES),
                           QString::fromUtf8(DEFAULT_ENCODING_CHOICE), 12);
    left_cell(combo_enc, 0, 1);
    left_cell(new QLabel(QStringLiteral("Tag 컬럼:"), left_frame), 1, 0);
    combo_tag = make_combo(left_frame, {}, {}, 18);
    left_cell(combo_tag, 1, 1);
    left_cell(new QLabel(QStringLiteral("Name 컬럼:"), left_frame), 2, 0);
    combo_name = make_combo(left_frame, {}, {}, 18);
    left_cell(combo_name, 2, 1);
    btn_load_columns = new QPushButton(QStringLiteral("🔄 컬럼 읽기"), left_frame);
    left->addLayout(padded(btn_load_columns, 0, 5, 0, 5), 3, 0, 1, 2);
    // A folder typed into the path field is taken first (and its columns read).
    connect(btn_load_columns, &QPushButton::clicked, this, [this] {
        if (typed_folder_pending())
            take_typed_folder();
        else
            load_columns();
    });
}

void BatchConverterApp::build_style_group()
{
    // 3. Style choice.
    right_frame = make_group(QStringLiteral("3. 스타일 선택"), paned_frame);
    auto *right = top_grid(right_frame, 3, 4);
    right->addWidget(new QLabel(QStringLiteral("메모리:"), right_frame), 0, 0, Qt::AlignLeft);
    combo_memory = make_combo(right_frame, to_qt_list(MEMORY_CHOICES),
                              QString::fromUtf8(DEFAULT_MEMORY_CHOICE), 5);
    // The map engine beside the memory it may use (memory applies to Osmosis only).
    auto *engine_row = new QHBoxLayout;
    engine_row->setContentsMargins(2, 0, 2, 0);
    engine_row->addWidget(combo_memory);
    engine_row->addSpacing(6);
    engine_row->addWidget(new QLabel(QStringLiteral("엔진:"), right_frame));
    combo_engine = make_combo(right_frame, to_qt_list(ENGINE_CHOICES),
                              QString::fromUtf8(DEFAULT_ENGINE_CHOICE), 8);
    engine_row->addWidget(combo_engine);
    right->addLayout(engine_row, 0, 1, Qt::AlignLeft);
    right->addLayout(
        padded(new QLabel(QStringLiteral("좌표계:"), right_frame), 5, 0, 0, 0, Qt::AlignLeft), 0,
        2);
    combo_crs = make_combo(right_frame, to_qt_list(option_labels(CRS_OPTIONS)),
                           QString::fromUtf8(DEFAULT_CRS_CHOICE), 15);
    right->addWidget(combo_crs, 0, 3);
    right->addLayout(padded(make_separator(right_frame), 0, 5, 0, 5), 1, 0, 1, 4);

    auto *line_label = new QLabel(QStringLiteral("[테두리]:"), right_frame);
    QPalette brown = line_label->palette();
    brown.setColor(QPalette::WindowText, QColor(0xA5, 0x2A, 0x2A));
    line_label->setPalette(brown);
    right->addWidget(line_label, 2, 0, Qt::AlignLeft);
    const QStringList line_labels = to_qt_list(option_labels(DEFAULT_LINE_OPTIONS));
    combo_line_style = make_combo(right_frame, line_labels, line_labels.value(0), 25);
    set_style_tooltips(combo_line_style, DEFAULT_LINE_OPTIONS);
    right->addWidget(combo_line_style, 2, 1, 1, 3);

    auto *point_label = new QLabel(QStringLiteral("[중심점]:"), right_frame);
    QPalette blue = point_label->palette();
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    point_label->setPalette(blue);
    right->addWidget(point_label, 3, 0, Qt::AlignLeft);
    const QStringList point_labels = to_qt_list(option_labels(DEFAULT_POINT_OPTIONS));
    combo_point_style = make_combo(right_frame, point_labels, point_labels.value(0), 25);
    set_style_tooltips(combo_point_style, DEFAULT_POINT_OPTIONS);
    right->addWidget(combo_point_style, 3, 1, 1, 3);

    // Under the styles: whether the OSM file stays beside the map.
    chk_keep_osm = new QCheckBox(QStringLiteral("OSM 파일 남기기"), right_frame);
    chk_keep_osm->setChecked(true);
    chk_keep_osm->setToolTip(
        QStringLiteral("지도 옆에 OSM 파일을 남깁니다. 끄면 내장 엔진은 OSM 파일을 만들지 "
                       "않고, Osmosis 엔진은 지도를 만든 뒤 지웁니다."));
    // Beside it: the first zoom levels of outlines and of lot numbers.
    auto *zoom_row = new QHBoxLayout;
    zoom_row->setContentsMargins(0, 0, 0, 0);
    zoom_row->addWidget(chk_keep_osm);
    zoom_row->addSpacing(10);
    zoom_row->addWidget(new QLabel(QStringLiteral("경계 확대:"), right_frame));
    combo_outline_zoom = make_combo(right_frame, to_qt_list(OUTLINE_ZOOM_CHOICES),
                                    QString::fromUtf8(DEFAULT_OUTLINE_ZOOM_CHOICE), 3);
    zoom_row->addWidget(combo_outline_zoom);
    zoom_row->addSpacing(6);
    zoom_row->addWidget(new QLabel(QStringLiteral("지번 확대:"), right_frame));
    combo_label_zoom = make_combo(right_frame, to_qt_list(LABEL_ZOOM_CHOICES),
                                  QString::fromUtf8(DEFAULT_LABEL_ZOOM_CHOICE), 3);
    zoom_row->addWidget(combo_label_zoom);
    zoom_row->addStretch(1);
    QStringList outline_tips;
    for (const std::string &z : OUTLINE_ZOOM_CHOICES)
        outline_tips << QString::fromStdString(
            "확대 수준 " + z + "부터 필지 경계가 지도에 들어갑니다 (13: 동네 전체, 16: 골목).");
    combo_outline_zoom->set_item_tooltips(outline_tips);
    QStringList label_tips;
    for (const std::string &z : LABEL_ZOOM_CHOICES)
        label_tips << QString::fromStdString("확대 수준 " + z
                                             + "부터 지번(중심점과 이름)이 지도에 들어갑니다.");
    combo_label_zoom->set_item_tooltips(label_tips);
    right->addLayout(zoom_row, 4, 1, 1, 3, Qt::AlignLeft);
}

void BatchConverterApp::build_split_group()
{
    frame_split = make_group(QStringLiteral("4. 자동 분할"), root);
    auto *row = new QHBoxLayout(frame_split);
    row->setContentsMargins(kGroupInnerMargin, kGroupInnerMargin, kGroupInnerMargin,
                            kGroupInnerMargin);
    row->setSpacing(0);

    chk_split = new QCheckBox(QStringLiteral("자동 분할 사용"), frame_split);
    var_split.box = chk_split;
    var_split.set(false);
    row->addLayout(padded(chk_split, 5, 0, 5, 0));
    // A click (not a programmatic change of the switch) updates the lists.
    connect(chk_split, &QCheckBox::clicked, this, &BatchConverterApp::toggle_split_ui);

    row->addLayout(padded(new QLabel(QStringLiteral("기준:"), frame_split), 5, 0, 2, 0));
    combo_split_col = make_combo(frame_split, {}, {}, 12);
    row->addLayout(padded(combo_split_col, 2, 0, 2, 0), 1);
    row->addLayout(padded(new QLabel(QStringLiteral("자릿수:"), frame_split), 10, 0, 2, 0));
    combo_split_len = make_combo(frame_split, to_qt_list(SPLIT_LEN_CHOICES),
                                 QString::fromUtf8(DEFAULT_SPLIT_LEN_CHOICE), 12);
    row->addLayout(padded(combo_split_len, 2, 0, 2, 0), 1);
    combo_split_col->setEnabled(false);
    combo_split_len->setEnabled(false);

    add_element(root, frame_split, 10, 5, 5);
}

void BatchConverterApp::build_run_row()
{
    // The run button stretched across the window, the stop button beside it.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(kRunRowSpacing);
    btn_run = new QPushButton(QStringLiteral("🚀 지도 생성"), root);
    row->addWidget(btn_run, 1);
    btn_stop = new QPushButton(QStringLiteral("⏹ 중지"), root);
    btn_stop->setEnabled(false);
    row->addWidget(btn_stop, 0);
    btn_open_result = new QPushButton(QString::fromUtf8(OPEN_RESULT_LABEL), root);
    btn_open_result->setEnabled(false); // until a run has named its folder
    row->addWidget(btn_open_result, 0);
    window_layout(root)->addLayout(row);
    connect(btn_run, &QPushButton::clicked, this, &BatchConverterApp::start_thread);
    connect(btn_stop, &QPushButton::clicked, this, &BatchConverterApp::stop_run);
    connect(btn_open_result, &QPushButton::clicked, this, &BatchConverterApp::open_result_folder);
}

void BatchConverterApp::build_log_group()
{
    frame_log = make_group(QStringLiteral("로그"), root);
    auto *column = new QVBoxLayout(frame_log);
    column->setContentsMargins(kGroupInnerMargin, kGroupInnerMargin, kGroupInnerMargin,
                               kGroupInnerMargin);
    column->setSpacing(0);

    progress = new QProgressBar(frame_log);
    progress->setOrientation(Qt::Horizontal);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setMinimumWidth(100);
    column->addWidget(progress);

    lbl_status = new QLabel(QString::fromUtf8(STATUS_IDLE), frame_log);
    lbl_status->setFont(QFont(QStringLiteral("맑은 고딕"), 9));
    column->addWidget(lbl_status, 0, Qt::AlignLeft);

    tabs_log = new QTabWidget(frame_log);
    log_text = new LogConsole(tabs_log);
    tabs_log->addTab(log_text, QStringLiteral("📜 로그"));
    map_panel = new MapPanel(tabs_log);
    tabs_log->addTab(map_panel, QStringLiteral("🗺 지도 보기"));
    column->addWidget(tabs_log, 1);

    add_element(root, frame_log, 5, 0, 5, 1);
}

} // namespace vellaro
