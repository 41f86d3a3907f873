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
#include <map>
#include <memory>
#include <optional>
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
class QSettings;
class QTabWidget;
class QTimer;
class QWidget;

namespace vellaro {

class LogConsole;
class MapPanel;

inline constexpr const char *WINDOW_TITLE = "vellaro_지적도변환";
// The size a first start asks for; the window is then widened to what its
// contents need with the fonts found, and kept within the screen.
inline constexpr int WINDOW_WIDTH = 780;
inline constexpr int WINDOW_HEIGHT = 850;
inline constexpr const char *STATUS_IDLE = "대기 중...";
inline constexpr const char *CLOSE_DURING_RUN_QUESTION = "변환 중입니다. 중지하고 닫을까요?";
inline constexpr const char *OPEN_RESULT_LABEL = "📂 결과 폴더 열기";
// The last choice of "Name 컬럼:" once columns are read: maps without lot numbers.
inline constexpr const char *NO_NAME_LABEL = "(없음: 지번 없이)";
// The file that keeps the window's choices between starts, in BASE_DIR.
inline constexpr const char *SETTINGS_FILE_NAME = "settings.ini";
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
    // The region table loaded, once: by the start-up check, or by a run
    // started before it (the worker then only reads it).
    void load_regions_once();

    // Either thread. One message, possibly of several lines, in the tag's colour.
    void log(const std::string &msg, LogTag tag = LogTag::None);
    template<typename F> auto run_on_ui_thread(F &&request)
    {
        return vellaro::run_on_ui_thread(this, std::forward<F>(request));
    }

    void open_help_file();
    void open_maker_site();
    void select_folder();
    // What the folder chooser, a dropped folder (or .shp) and the remembered
    // folder at start do: the folder becomes the working folder, its
    // shapefiles are listed and its columns read.
    void choose_working_folder(const QString &folder);
    // The path field as the user left it: when it shows another path than
    // the working folder, that path becomes the working folder if it is a
    // folder the program can list; otherwise a line refuses it and the field
    // shows the working folder again. Gives whether the field and the working
    // folder now agree on a folder the user typed or had chosen.
    bool take_typed_folder();
    // True when the path field shows something other than the working folder.
    bool typed_folder_pending() const;
    void load_columns();
    // The map view's look at the working folder's shapefiles.
    void show_data_view();
    void start_thread();
    // The stop button: ends the run going on at once (its map build with
    // everything that build started); the run then logs "⏹ 중지됨".
    void stop_run();
    // The snapshot of the selections a run starts with.
    RunSettings take_run_settings() const;
    // "📂 결과 폴더 열기": the folder holding the maps of the last run.
    void open_result_folder();

    // Run state on the window (UI thread): inputs locked or freed, the status
    // line with the elapsed time and, once the bar tells, the time left.
    void show_running();
    void show_idle();
    void set_status_text(const QString &text);
    void set_progress_fraction(double fraction); // negative: not known
    void set_result_folder(const fs::path &folder);
    // "📂 결과 폴더 열기" for the folder a run of an earlier start named,
    // while it still holds maps.
    void restore_result_folder();
    // The box that ends a split run; offers the result folder.
    void show_end_box(const EndBox &box);
    bool run_active() const { return running_; }

    // The window's size and place: those of the last start when kept, else
    // the default size widened to the contents' needs; within the screen it
    // opens on either way (its frame included). Kept at close.
    void place_window();
    void save_window_place() const;

    // The choices kept between starts.
    void save_settings() const;
    void restore_settings();
    void restore_last_folder();

    std::string get_korean_name(std::string_view code) const;
    const auto &SIGUNGU_DICT() const { return regions.SIGUNGU_DICT; }

    // State.
    QWidget *root;
    const AppPaths paths; // BASE_DIR and the fixed paths under it
    const bool HAS_GEOMETRY;
    std::string target_dir; // UTF-8, as the folder chooser gave it
    std::vector<std::string> shp_files;
    // Files whose own name (split) column differs from the folder's, as the
    // last column reading proposed them with the folder's choice; they are
    // used while the drop-down still shows the folder's choice.
    std::string proposed_name, proposed_split;
    std::map<std::string, std::string> name_column_of, split_column_of;
    RegionTable regions; // SIGUNGU_DICT; filled once, by check_init or a run that comes first
    bool regions_loaded_ = false;
    bool startup_checked = false; // check_init has run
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
    QCheckBox *chk_keep_osm = nullptr; // "OSM 파일 남기기"
    ChoiceCombo *combo_crs = nullptr;
    ChoiceCombo *combo_line_style = nullptr;
    ChoiceCombo *combo_point_style = nullptr;
    ChoiceCombo *combo_outline_zoom = nullptr; // first zoom of outlines, "13" .. "16"
    ChoiceCombo *combo_label_zoom = nullptr; // first zoom of lot numbers, "15" .. "18"
    QGroupBox *frame_split = nullptr;
    QCheckBox *chk_split = nullptr;
    BoundBool var_split; // bound to chk_split
    ChoiceCombo *combo_split_col = nullptr;
    ChoiceCombo *combo_split_len = nullptr;
    QPushButton *btn_run = nullptr;
    QPushButton *btn_stop = nullptr; // "⏹ 중지", enabled only during a run
    QPushButton *btn_open_result = nullptr; // "📂 결과 폴더 열기", once a run named its folder
    QGroupBox *frame_log = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *lbl_status = nullptr;
    LogConsole *log_text = nullptr;
    QTabWidget *tabs_log = nullptr; // the log and the map view, the tab chosen kept
    MapPanel *map_panel = nullptr;

    // Platform services.
    FolderChooser choose_folder;
    FileOpener open_file;
    UrlOpener open_url;

    fs::path result_folder; // of the last run (or of an earlier start), empty until one named it
    std::unique_ptr<QSettings> settings;
    // Milliseconds of a steady clock, for the elapsed time of a run.
    std::function<qint64()> clock_ms;

protected:
    // The window's close (asks during a run) and dropped folders.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Every input of sections 1 to 4.
    std::vector<QWidget *> setting_inputs() const;
    void update_memory_state();
    void update_status_line();
    void connect_settings_saving();
    bool restoring_ = false;
    bool running_ = false;
    // The run's clock stops when its work ends (before its end box); the
    // log then keeps the time it took.
    void stop_clock();
    QTimer *status_timer_ = nullptr;
    qint64 run_started_ms_ = 0;
    std::optional<qint64> run_took_ms_; // once the clock has stopped
    QString status_text_;
    double known_fraction_ = -1.0;
    qint64 fraction_at_ms_ = 0;

    void build_header();
    void build_folder_group();
    void build_middle_row();
    void build_data_group(); // "2. 데이터 입력", in the middle row
    void build_style_group(); // "3. 스타일 선택", beside it
    void build_split_group();
    void build_run_row();
    void build_log_group();
};

} // namespace vellaro
