#pragma once
// The application object: the main window's controls, the state of the
// working folder and the region table, and every operation of the window.

#include "ConversionRun.h"
#include "Log.h"
#include "Paths.h"
#include "RegionTable.h"
#include "UiCall.h"
#include "WidgetKit.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace vellaro {

class LogConsole;

inline constexpr const char *WINDOW_TITLE = "vellaro_지적도변환";
inline constexpr int WINDOW_WIDTH = 780;
inline constexpr int WINDOW_HEIGHT = 850;
inline constexpr const char *STATUS_IDLE = "대기 중...";
// The geometry engine's name as the start-up check and the run button show it.
inline constexpr const char *GEOMETRY_ENGINE_NAME = "GEOS";

class BatchConverterApp : public QObject
{
    Q_OBJECT
public:
    // Platform services, replaceable in tests.
    using FolderChooser = std::function<QString(const QString &start_dir)>; // empty: cancelled
    using FileOpener = std::function<bool(const fs::path &file)>; // false: could not open
    using UrlOpener = std::function<void(const QUrl &url)>;

    // Titles and sizes `root`, builds the controls and arms the start-up timer.
    BatchConverterApp(QWidget *root, AppPaths paths, bool has_geometry);
    ~BatchConverterApp() override;

    void create_widgets();
    void toggle_split_ui();
    void check_init();

    // Either thread. One message, possibly of several lines, in the tag's colour.
    void log(const std::string &msg, LogTag tag = LogTag::None);
    template<typename F> auto run_on_ui_thread(F &&request)
    {
        return vellaro::run_on_ui_thread(this, std::forward<F>(request));
    }

    void open_help_file();
    void open_maker_site();
    void select_folder();
    void load_columns();
    void start_thread();
    // The stop button: ends the run going on at once (its map build with
    // everything that build started); the run then logs "⏹ 중지됨".
    void stop_run();
    // The snapshot of the selections a run starts with.
    RunSettings take_run_settings() const;

    std::string get_korean_name(std::string_view code) const;
    const auto &SIGUNGU_DICT() const { return regions.SIGUNGU_DICT; }

    // State.
    QWidget *root;
    const AppPaths paths; // BASE_DIR and the fixed paths under it
    const bool HAS_GEOMETRY;
    std::string target_dir; // UTF-8, as the folder chooser gave it
    std::vector<std::string> shp_files;
    RegionTable regions; // SIGUNGU_DICT; filled once by check_init
    std::shared_ptr<StopFlag> run_stop; // of the run going on, or of the last one

    // Controls, in the order create_widgets builds them.
    QFrame *frame_header = nullptr;
    QLabel *lbl_title = nullptr;
    QPushButton *btn_help = nullptr;
    LinkLabel *lbl_link = nullptr;
    QFrame *separator = nullptr;
    QGroupBox *frame_top = nullptr;
    QLineEdit *entry_dir = nullptr;
    QPushButton *btn_browse = nullptr;
    QWidget *paned_frame = nullptr;
    QGroupBox *left_frame = nullptr;
    ChoiceCombo *combo_enc = nullptr;
    ChoiceCombo *combo_tag = nullptr;
    ChoiceCombo *combo_name = nullptr;
    QPushButton *btn_load_columns = nullptr;
    QGroupBox *right_frame = nullptr;
    ChoiceCombo *combo_memory = nullptr;
    ChoiceCombo *combo_engine = nullptr;
    ChoiceCombo *combo_crs = nullptr;
    ChoiceCombo *combo_line_style = nullptr;
    ChoiceCombo *combo_point_style = nullptr;
    QGroupBox *frame_split = nullptr;
    QCheckBox *chk_split = nullptr;
    BoundBool var_split; // bound to chk_split
    ChoiceCombo *combo_split_col = nullptr;
    ChoiceCombo *combo_split_len = nullptr;
    QPushButton *btn_run = nullptr;
    QPushButton *btn_stop = nullptr; // "⏹ 중지", enabled only during a run
    QGroupBox *frame_log = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *lbl_status = nullptr;
    LogConsole *log_text = nullptr;

    // Platform services.
    FolderChooser choose_folder;
    FileOpener open_file;
    UrlOpener open_url;

private:
    void build_header();
    void build_folder_group();
    void build_middle_row();
    void build_split_group();
    void build_run_row();
    void build_log_group();
};

} // namespace vellaro
