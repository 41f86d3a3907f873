// The application object: construction, the start-up check, the log, the
// choices kept between starts, and the window's own events (closing, drops).

#include "BatchConverterApp.h"

#include "FrontEnd.h"
#include "Help.h"
#include "LogConsole.h"
#include "OptionTables.h"
#include "Startup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace vellaro {

namespace {

constexpr int kStartupCheckDelayMs = 100;
constexpr int kStatusTickMs = 1000;

const char *const kMemoryOsmosisOnly
    = "메모리는 Osmosis 엔진의 Java가 쓸 최대 메모리입니다. 내장 엔진은 필요한 만큼만 "
      "쓰므로 이 값을 쓰지 않습니다.";
const char *const kMemoryForOsmosis = "Osmosis 엔진의 Java가 쓸 최대 메모리";

// Settings keys.
const char *const kFolderKey = "folder";
const char *const kSplitOnKey = "split_on";
const char *const kKeepOsmKey = "keep_osm";
const char *const kWindowKey = "window";

// Room for the window system's frame (title bar and borders) before the
// window is shown and its frame known.
constexpr QSize kFrameAllowance {16, 40};
const char *const kViewTabKey = "view_tab"; // the log or the map view

// The keys of the drop-downs whose label is kept, with their drop-downs.
struct KeptCombo
{
    const char *key;
    ChoiceCombo *BatchConverterApp::*combo;
};
const KeptCombo kKeptLists[] = {
    {"encoding", &BatchConverterApp::combo_enc},
    {"memory", &BatchConverterApp::combo_memory},
    {"engine", &BatchConverterApp::combo_engine},
    {"crs", &BatchConverterApp::combo_crs},
    {"line_style", &BatchConverterApp::combo_line_style},
    {"point_style", &BatchConverterApp::combo_point_style},
    {"outline_zoom", &BatchConverterApp::combo_outline_zoom},
    {"label_zoom", &BatchConverterApp::combo_label_zoom},
    {"split_length", &BatchConverterApp::combo_split_len},
};
// Column drop-downs: kept, and shown again only when the folder has the column.
const KeptCombo kKeptColumns[] = {
    {"tag_column", &BatchConverterApp::combo_tag},
    {"name_column", &BatchConverterApp::combo_name},
    {"split_column", &BatchConverterApp::combo_split_col},
};

// Shows `label` when it is one of the combo's choices.
void show_if_listed(ChoiceCombo *combo, const QString &label)
{
    if (!label.isEmpty() && combo->choices().contains(label))
        combo->show_label(label);
}

// The working folder a drop names: a folder, or the folder of a shapefile or zip.
QString dropped_folder(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().front();
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    if (info.isDir())
        return info.absoluteFilePath();
    if (info.isFile()
        && (info.suffix().compare(QStringLiteral("shp"), Qt::CaseInsensitive) == 0
            || info.suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0))
        return info.absolutePath();
    return {};
}

} // namespace

BatchConverterApp::BatchConverterApp(QWidget *root_window, AppPaths app_paths, bool has_geometry)
    : root(root_window)
    , paths(std::move(app_paths))
    , HAS_GEOMETRY(has_geometry)
    , choose_folder([this](const QString &start_dir) {
        return QFileDialog::getExistingDirectory(root, QString(), start_dir);
    })
    , open_file(&open_with_default_app)
    , open_url([](const QUrl &url) { open_web_address(url.toString().toStdString()); })
    , settings(std::make_unique<QSettings>(
          QString::fromStdString(path_to_utf8(paths.base_dir / SETTINGS_FILE_NAME)),
          QSettings::IniFormat))
    , clock_ms([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    })
{
    install_font_fallbacks();
    root->setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
    create_widgets();
    target_dir.clear();
    shp_files.clear();

    status_timer_ = new QTimer(this);
    status_timer_->setInterval(kStatusTickMs);
    connect(status_timer_, &QTimer::timeout, this, &BatchConverterApp::update_status_line);
    for (QComboBox *combo : {combo_engine, combo_memory})
        connect(combo, &QComboBox::currentIndexChanged, this,
                &BatchConverterApp::update_memory_state);
    root->setAcceptDrops(true);
    root->installEventFilter(this);

    restore_settings();
    restore_result_folder();
    place_window();
    update_memory_state();
    connect_settings_saving();
    QTimer::singleShot(kStartupCheckDelayMs, this, &BatchConverterApp::check_init);
}

BatchConverterApp::~BatchConverterApp() = default;

void BatchConverterApp::toggle_split_ui()
{
    const bool on = var_split.get();
    // Enabled QComboBoxes are always read-only lists here; disabled ones are
    // greyed but keep showing their label.
    combo_split_col->setEnabled(on && !running_);
    combo_split_len->setEnabled(on && !running_);
}

void BatchConverterApp::update_memory_state()
{
    // The memory is the Java heap of an Osmosis build; the built-in engine has no use for it.
    const bool osmosis
        = engine_from_label(combo_engine->label().toStdString()) == EngineChoice::Osmosis;
    combo_memory->setEnabled(osmosis && !running_);
    combo_memory->setToolTip(QString::fromUtf8(osmosis ? kMemoryForOsmosis : kMemoryOsmosisOnly));
}

void BatchConverterApp::check_init()
{
    if (!HAS_GEOMETRY)
        log(std::string("⚠️ ") + GEOMETRY_ENGINE_NAME + " 없음. 필수.", LogTag::Error);
    load_regions_once();
    restore_last_folder();
    startup_checked = true;
}

void BatchConverterApp::load_regions_once()
{
    if (regions_loaded_)
        return;
    regions_loaded_ = true;
    load_region_table(paths, regions,
                      [this](const std::string &msg, LogTag tag) { log(msg, tag); });
}

void BatchConverterApp::log(const std::string &msg, LogTag tag)
{
    run_on_ui_thread([&] { log_text->append_line(QString::fromStdString(msg), tag); });
}

std::string BatchConverterApp::get_korean_name(std::string_view code) const
{
    return regions.get_korean_name(code);
}

void BatchConverterApp::save_settings() const
{
    if (restoring_)
        return;
    settings->setValue(QString::fromUtf8(kFolderKey), QString::fromStdString(target_dir));
    for (const KeptCombo &k : kKeptLists)
        settings->setValue(QString::fromUtf8(k.key), (this->*k.combo)->label());
    for (const KeptCombo &k : kKeptColumns)
        settings->setValue(QString::fromUtf8(k.key), (this->*k.combo)->label());
    settings->setValue(QString::fromUtf8(kSplitOnKey), var_split.get());
    settings->setValue(QString::fromUtf8(kKeepOsmKey), chk_keep_osm->isChecked());
    settings->setValue(QString::fromUtf8(kViewTabKey), tabs_log->currentIndex());
    settings->sync();
}

void BatchConverterApp::restore_settings()
{
    restoring_ = true;
    for (const KeptCombo &k : kKeptLists)
        show_if_listed(this->*k.combo, settings->value(QString::fromUtf8(k.key)).toString());
    chk_keep_osm->setChecked(settings->value(QString::fromUtf8(kKeepOsmKey), true).toBool());
    tabs_log->setCurrentIndex(settings->value(QString::fromUtf8(kViewTabKey), 0).toInt());
    restoring_ = false;
}

void BatchConverterApp::restore_last_folder()
{
    const QString folder = settings->value(QString::fromUtf8(kFolderKey)).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !target_dir.empty())
        return;
    restoring_ = true;
    choose_working_folder(folder);
    for (const KeptCombo &k : kKeptColumns)
        show_if_listed(this->*k.combo, settings->value(QString::fromUtf8(k.key)).toString());
    // The split switch as it was left, where the folder has the column to split by.
    const QVariant split_on = settings->value(QString::fromUtf8(kSplitOnKey));
    if (split_on.isValid() && combo_split_col->choices().contains(combo_split_col->label())) {
        var_split.set(split_on.toBool());
        toggle_split_ui();
    }
    restoring_ = false;
}

void BatchConverterApp::connect_settings_saving()
{
    for (ChoiceCombo *combo :
         {combo_enc, combo_tag, combo_name, combo_memory, combo_engine, combo_crs, combo_line_style,
          combo_point_style, combo_split_col, combo_split_len})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { save_settings(); });
    connect(chk_split, &QCheckBox::toggled, this, [this] { save_settings(); });
    connect(chk_keep_osm, &QCheckBox::toggled, this, [this] { save_settings(); });
    connect(tabs_log, &QTabWidget::currentChanged, this, [this] { save_settings(); });
    // The look at the data follows the coordinate system chosen.
    connect(combo_crs, &QComboBox::currentIndexChanged, this, [this] {
        if (!target_dir.empty())
            show_data_view();
    });
}

void BatchConverterApp::place_window()
{
    const QByteArray kept = settings->value(QString::fromUtf8(kWindowKey)).toByteArray();
    const bool restored = !kept.isEmpty() && root->restoreGeometry(kept);
    if (!restored) {
        // The contents' needs with the fonts this system gives them.
        root->resize(
            QSize(WINDOW_WIDTH, WINDOW_HEIGHT).expandedTo(QSize(root->sizeHint().width(), 0)));
    }
    QScreen *screen = root->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QSize frame
        = root->isVisible() ? root->frameGeometry().size() - root->size() : kFrameAllowance;
    const QSize size = root->size().boundedTo(room.size() - frame);
    if (size != root->size())
        root->resize(size);
    const QSize outer = size + frame;
    const QPoint was = restored ? root->pos()
                                : room.topLeft()
            + QPoint((room.width() - outer.width()) / 2, (room.height() - outer.height()) / 2);
    const QPoint at(
        std::clamp(was.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())),
        std::clamp(was.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
    if (!restored || at != was)
        root->move(at);
}

void BatchConverterApp::save_window_place() const
{
    settings->setValue(QString::fromUtf8(kWindowKey), root->saveGeometry());
    settings->sync();
}

bool BatchConverterApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != root)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close:
        if (running_) {
            const auto answer = QMessageBox::question(
                root, QStringLiteral("확인"), QString::fromUtf8(CLOSE_DURING_RUN_QUESTION),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) {
                event->ignore();
                return true;
            }
            stop_run();
        }
        save_settings();
        save_window_place();
        return false;
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (!running_ && !dropped_folder(drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString folder = dropped_folder(drop->mimeData());
        if (!running_ && !folder.isEmpty()) {
            drop->acceptProposedAction();
            choose_working_folder(folder);
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace vellaro
