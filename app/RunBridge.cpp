// The run button: its checks, the run's snapshot of the selections and the
// worker thread, whose requests reach the window through run_on_ui_thread.

#include "BatchConverterApp.h"
#include "OptionTables.h"
#include "WidgetKit.h"
#include "WindowRunHost.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <exception>
#include <thread>

namespace vellaro {

void show_idle(BatchConverterApp &app)
{
    app.btn_run->setEnabled(true);
    app.btn_stop->setEnabled(false);
    app.lbl_status->setText(QString::fromUtf8(STATUS_IDLE));
    app.progress->setRange(0, 100);
    app.progress->setValue(0);
}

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
    app_.run_on_ui_thread([&] { app_.lbl_status->setText(QString::fromStdString(text)); });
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
    });
}

void WindowRunHost::set_progress_busy()
{
    app_.run_on_ui_thread([&] { app_.progress->setRange(0, 0); });
}

void WindowRunHost::show_info(const std::string &title, const std::string &text)
{
    app_.run_on_ui_thread([&] {
        QMessageBox::information(app_.root, QString::fromStdString(title),
                                 QString::fromStdString(text));
    });
}

void WindowRunHost::run_finished()
{
    app_.run_on_ui_thread([&] { show_idle(app_); });
}

namespace {

std::string text_of(const ChoiceCombo *combo)
{
    return combo->label().toStdString();
}

} // namespace

RunSettings BatchConverterApp::take_run_settings() const
{
    RunSettings s;
    s.sel_tag = text_of(combo_tag);
    s.sel_name = text_of(combo_name);
    s.enc_opt = text_of(combo_enc);
    s.target_crs_code = crs_code_for(text_of(combo_crs));
    s.split_col = text_of(combo_split_col);
    s.split_len_str = text_of(combo_split_len);
    s.line_style = line_style_for(text_of(combo_line_style));
    s.point_style = point_style_for(text_of(combo_point_style));
    s.split = var_split.get();
    s.engine = engine_from_label(text_of(combo_engine)).value_or(MapEngine::Auto);
    s.target_dir = target_dir;
    s.shp_files = shp_files;
    return s;
}

void BatchConverterApp::start_thread()
{
    if (target_dir.empty()) {
        QMessageBox::warning(root, QStringLiteral("경고"), QStringLiteral("폴더 선택 필요"));
        return;
    }
    if (!HAS_GEOMETRY) {
        QMessageBox::critical(root, QStringLiteral("오류"),
                              QString::fromUtf8(GEOMETRY_ENGINE_NAME) + QStringLiteral(" 필요"));
        return;
    }

    btn_run->setEnabled(false);
    run_stop = std::make_shared<StopFlag>();
    btn_stop->setEnabled(true);
    try {
        std::thread worker([this, settings = take_run_settings(), stop = run_stop] {
            WindowRunHost host(*this);
            try {
                // The worker owns the run's context; the stop button reaches
                // it through the shared stop flag alone.
                RunContext ctx(host, paths, regions, stop);
                run_process(settings, ctx);
            } catch (const std::exception &e) {
                // run_process ends its own runs; this only keeps the button from
                // staying disabled should anything escape it.
                host.log(std::string("❌ 오류: ") + e.what(), LogTag::Error);
                host.run_finished();
            } catch (...) {
                host.log("❌ 오류: 알 수 없는 오류", LogTag::Error);
                host.run_finished();
            }
        });
        // The worker does not hold the program open.
        worker.detach();
    } catch (const std::exception &e) {
        log(std::string("❌ 오류: ") + e.what(), LogTag::Error);
        show_idle(*this);
    }
}

void BatchConverterApp::stop_run()
{
    btn_stop->setEnabled(false);
    if (run_stop)
        run_stop->request();
}

} // namespace vellaro
