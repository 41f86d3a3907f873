// The run button: its checks, the run's snapshot of the selections and the
// worker thread, whose requests reach the window through run_on_ui_thread;
// the window's state while a run goes on.

#include "BatchConverterApp.h"
#include "MapPanel.h"
#include "OptionTables.h"
#include "WidgetKit.h"
#include "WindowRunHost.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <thread>

namespace vellaro {

namespace {

constexpr qint64 kMsPerSecond = 1000;
// The time left is told once this much of the run is done and this much
// time has passed: earlier guesses swing too far.
constexpr double kFractionForEstimate = 0.02;
constexpr qint64 kMsForEstimate = 2000;

QString clock_text(qint64 ms)
{
    const qint64 seconds = ms / kMsPerSecond;
    const qint64 hours = seconds / 3600;
    const QString mm_ss = QStringLiteral("%1:%2")
                              .arg((seconds / 60) % 60, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + mm_ss : mm_ss;
}

std::string text_of(const ChoiceCombo *combo)
{
    return combo->label().toStdString();
}

} // namespace

WindowRunHost::WindowRunHost(BatchConverterApp &app)
    : app_(app)
{
}

void WindowRunHost::log(const std::string &msg, LogTag tag)
{
    app_.log(msg, tag);
}

void WindowRunHost::set_status(const std::string &text)
{
    app_.run_on_ui_thread([&] { app_.set_status_text(QString::fromStdString(text)); });
}

void WindowRunHost::set_progress(int value, int maximum)
{
    app_.run_on_ui_thread([&] {
        if (maximum <= 0) {
            app_.progress->setRange(0, 100);
            app_.progress->setValue(0);
            return;
        }
        app_.progress->setRange(0, maximum);
        app_.progress->setValue(std::clamp(value, 0, maximum));
        app_.set_progress_fraction(static_cast<double>(app_.progress->value()) / maximum);
    });
}

void WindowRunHost::set_progress_busy()
{
    app_.run_on_ui_thread([&] {
        app_.progress->setRange(0, 0);
        // A bar that tells nothing gives no time left either.
        app_.set_progress_fraction(-1.0);
    });
}

void WindowRunHost::show_info(const std::string &title, const std::string &text)
{
    app_.run_on_ui_thread([&] {
        QMessageBox::information(app_.root, QString::fromStdString(title),
                                 QString::fromStdString(text));
    });
}

void WindowRunHost::show_end_box(const EndBox &box)
{
    app_.run_on_ui_thread([&] { app_.show_end_box(box); });
}

void WindowRunHost::set_result_folder(const fs::path &folder)
{
    app_.run_on_ui_thread([&] { app_.set_result_folder(folder); });
}

void WindowRunHost::run_finished()
{
    app_.run_on_ui_thread([&] { app_.show_idle(); });
}

std::vector<QWidget *> BatchConverterApp::setting_inputs() const
{
    return {entry_dir,        btn_browse,        combo_enc,          combo_tag,        combo_name,
            btn_load_columns, combo_memory,      combo_engine,       chk_keep_osm,     combo_crs,
            combo_line_style, combo_point_style, combo_outline_zoom, combo_label_zoom, chk_split,
            combo_split_col,  combo_split_len};
}

void BatchConverterApp::show_running()
{
    running_ = true;
    for (QWidget *input : setting_inputs())
        input->setEnabled(false);
    btn_run->setEnabled(false);
    btn_stop->setEnabled(true);
    run_started_ms_ = clock_ms();
    run_took_ms_.reset();
    known_fraction_ = -1.0;
    status_text_ = QStringLiteral("변환 준비 중...");
    update_status_line();
    status_timer_->start();
}

void BatchConverterApp::stop_clock()
{
    if (!running_ || run_took_ms_)
        return;
    status_timer_->stop();
    run_took_ms_ = clock_ms() - run_started_ms_;
    update_status_line();
    log("⏱️ 걸린 시간: " + clock_text(*run_took_ms_).toStdString(), LogTag::Info);
}

void BatchConverterApp::show_idle()
{
    stop_clock();
    running_ = false;
    status_timer_->stop();
    for (QWidget *input : setting_inputs())
        input->setEnabled(true);
    toggle_split_ui();
    update_memory_state();
    btn_run->setEnabled(true);
    btn_stop->setEnabled(false);
    lbl_status->setText(QString::fromUtf8(STATUS_IDLE));
    progress->setRange(0, 100);
    progress->setValue(0);
    map_panel->refresh(); // the maps the run made
}

void BatchConverterApp::set_status_text(const QString &text)
{
    status_text_ = text;
    update_status_line();
}

void BatchConverterApp::set_progress_fraction(double fraction)
{
    if (!running_)
        return;
    known_fraction_ = fraction;
    fraction_at_ms_ = clock_ms() - run_started_ms_;
}

void BatchConverterApp::update_status_line()
{
    if (!running_) {
        lbl_status->setText(status_text_);
        return;
    }
    const qint64 elapsed = run_took_ms_.value_or(clock_ms() - run_started_ms_);
    QString line = status_text_ + QStringLiteral("  ·  경과 ") + clock_text(elapsed);
    if (!run_took_ms_ && known_fraction_ >= kFractionForEstimate
        && fraction_at_ms_ >= kMsForEstimate) {
        // The whole run as long as its done part took, scaled up.
        const auto total
            = static_cast<qint64>(static_cast<double>(fraction_at_ms_) / known_fraction_);
        const qint64 left = std::max<qint64>(total - elapsed, 0);
        line += QStringLiteral("  ·  남은 시간 약 ") + clock_text(left);
    }
    lbl_status->setText(line);
}

void BatchConverterApp::set_result_folder(const fs::path &folder)
{
    result_folder = folder;
    btn_open_result->setEnabled(true);
    btn_open_result->setToolTip(QString::fromStdString(path_to_utf8(fs::absolute(folder))));
    // The next start offers it again while it holds maps.
    settings->setValue(QStringLiteral("result_folder"),
                       QString::fromStdString(path_to_utf8(fs::absolute(folder))));
    settings->sync();
}

void BatchConverterApp::restore_result_folder()
{
    const QString kept = settings->value(QStringLiteral("result_folder")).toString();
    if (kept.isEmpty())
        return;
    const fs::path folder = path_from_utf8(kept.toStdString());
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".map" && it->is_regular_file(ec)) {
            result_folder = folder;
            btn_open_result->setEnabled(true);
            btn_open_result->setToolTip(kept);
            return;
        }
    }
}

void BatchConverterApp::open_result_folder()
{
    if (result_folder.empty())
        return;
    bool opened = false;
    try {
        opened = open_file && open_file(result_folder);
    } catch (const std::exception &) {
        opened = false;
    }
    if (!opened) {
        QMessageBox::information(
            root, QStringLiteral("알림"),
            QStringLiteral("결과 폴더를 열 수 없습니다. 파일 관리자에서 여세요.\n위치: ")
                + QString::fromStdString(path_to_utf8(fs::absolute(result_folder))));
    }
}

void BatchConverterApp::show_end_box(const EndBox &end)
{
    stop_clock(); // the run's work is over; the box waits for the user
    set_result_folder(end.folder);
    QMessageBox box(end.warning ? QMessageBox::Warning : QMessageBox::Information,
                    QString::fromStdString(end.title), QString::fromStdString(end.text),
                    QMessageBox::Ok, root);
    QPushButton *open
        = box.addButton(QString::fromUtf8(OPEN_RESULT_LABEL), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == open)
        open_result_folder();
}

RunSettings BatchConverterApp::take_run_settings() const
{
    RunSettings s;
    s.sel_tag = text_of(combo_tag);
    s.sel_name = text_of(combo_name);
    if (s.sel_name == NO_NAME_LABEL)
        s.sel_name.clear();
    s.enc_opt = text_of(combo_enc);
    s.target_crs_code = crs_code_for(text_of(combo_crs));
    s.split_col = text_of(combo_split_col);
    s.split_prefix = split_prefix_of(text_of(combo_split_len));
    s.line_style = line_style_for(text_of(combo_line_style));
    s.point_style = point_style_for(text_of(combo_point_style));
    s.outline_zoom
        = text_of(combo_outline_zoom).empty() ? 0 : std::stoi(text_of(combo_outline_zoom));
    s.label_zoom = text_of(combo_label_zoom).empty() ? 0 : std::stoi(text_of(combo_label_zoom));
    s.split = var_split.get();
    s.engine = engine_from_label(text_of(combo_engine)).value_or(EngineChoice::Auto);
    s.memory = text_of(combo_memory);
    s.keep_osm = chk_keep_osm->isChecked();
    s.target_dir = target_dir;
    s.shp_files = shp_files;
    // A column the user chose goes for every file.
    if (!proposed_name.empty() && s.sel_name == proposed_name)
        s.name_column_of = name_column_of;
    if (!proposed_split.empty() && s.split_col == proposed_split)
        s.split_column_of = split_column_of;
    return s;
}

void BatchConverterApp::start_thread()
{
    if (running_)
        return;
    if (target_dir.empty() && !typed_folder_pending()) {
        QMessageBox::warning(root, QStringLiteral("경고"), QStringLiteral("폴더 선택 필요"));
        return;
    }
    if (!HAS_GEOMETRY) {
        QMessageBox::critical(root, QStringLiteral("오류"),
                              QString::fromUtf8(GEOMETRY_ENGINE_NAME) + QStringLiteral(" 필요"));
        return;
    }
    if (typed_folder_pending()) {
        // The run works on the folder the field shows: a typed one is taken
        // (its files listed, its columns read) for the user to look at first.
        if (take_typed_folder())
            log("📂 입력한 폴더를 작업 폴더로 읽었습니다. 컬럼과 설정을 확인한 뒤 '🚀 지도 "
                "생성'을 다시 누르세요.",
                LogTag::Warn);
        return;
    }
    if (shp_files.empty()) {
        // Refused before anything (the split folder above all) is touched.
        const std::string why = no_shapefiles_message(target_dir);
        log(why, LogTag::Error);
        QMessageBox::warning(root, QStringLiteral("경고"), QString::fromStdString(why));
        return;
    }

    // The run takes exactly what the window shows now; the inputs stay
    // locked until it ends, so what is shown is what runs.
    RunSettings settings_now = take_run_settings();
    load_regions_once(); // a run pressed before the start-up check names its maps all the same
    save_settings();
    show_running();
    run_stop = std::make_shared<StopFlag>();
    try {
        std::thread worker([this, settings = std::move(settings_now), stop = run_stop] {
            WindowRunHost host(*this);
            try {
                // The worker owns the run's context; the stop button reaches
                // it through the shared stop flag alone.
                RunContext ctx(host, paths, regions, stop);
                run_process(settings, ctx);
            } catch (const std::exception &e) {
                // run_process ends its own runs; this only keeps the window
                // from staying locked should anything escape it.
                host.log(std::string("❌ 오류: ") + e.what(), LogTag::Error);
                host.run_finished();
            }
        });
        // The worker does not hold the program open.
        worker.detach();
    } catch (const std::exception &e) {
        log(std::string("❌ 오류: ") + e.what(), LogTag::Error);
        show_idle();
    }
}

void BatchConverterApp::stop_run()
{
    btn_stop->setEnabled(false);
    if (run_stop)
        run_stop->request();
}

} // namespace vellaro
