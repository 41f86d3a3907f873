#include "BatchConverterApp.h"

#include "FrontEnd.h"
#include "Help.h"
#include "LogConsole.h"
#include "Startup.h"

#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace vellaro {

namespace {

constexpr int kStartupCheckDelayMs = 100;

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
{
    install_font_fallbacks();
    root->setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
    root->resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    create_widgets();
    target_dir.clear();
    shp_files.clear();
    QTimer::singleShot(kStartupCheckDelayMs, this, &BatchConverterApp::check_init);
}

BatchConverterApp::~BatchConverterApp() = default;

void BatchConverterApp::toggle_split_ui()
{
    const bool on = var_split.get();
    // Enabled QComboBoxes are always read-only lists here; disabled ones are
    // greyed but keep showing their label.
    combo_split_col->setEnabled(on);
    combo_split_len->setEnabled(on);
}

void BatchConverterApp::check_init()
{
    if (!HAS_GEOMETRY)
        log(std::string("⚠️ ") + GEOMETRY_ENGINE_NAME + " 없음. 필수.", LogTag::Error);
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

} // namespace vellaro
