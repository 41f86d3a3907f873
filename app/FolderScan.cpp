// The working folder: choosing it, listing its shapefiles, proposing columns.

#include "BatchConverterApp.h"
#include "ColumnDetection.h"
#include "WidgetKit.h"

#include <QLineEdit>

namespace vellaro {

void BatchConverterApp::select_folder()
{
    const QString chosen = choose_folder
        ? choose_folder(QString::fromStdString(path_to_utf8(paths.base_dir)))
        : QString();
    if (chosen.isEmpty())
        return;

    target_dir = chosen.toStdString();
    entry_dir->setText(chosen);
    try {
        shp_files = list_shapefiles(path_from_utf8(target_dir));
    } catch (...) {
        // The folder vanished or cannot be read: keep the earlier list, say nothing.
        return;
    }
    log("📂 선택: " + std::to_string(shp_files.size()) + "개 파일", LogTag::Info);
    load_columns();
}

void BatchConverterApp::load_columns()
{
    if (target_dir.empty() || shp_files.empty())
        return;
    try {
        const fs::path sample = path_from_utf8(target_dir) / path_from_utf8(shp_files.front());
        const ColumnReading reading = read_columns(sample);
        const QStringList columns = to_qt_list(reading.columns);

        combo_tag->set_choices(columns);
        combo_name->set_choices(columns);
        combo_split_col->set_choices(columns);

        if (const auto tag = find_default_column(reading.columns, TAG_COLUMN_SET))
            combo_tag->show_label(QString::fromStdString(*tag));
        if (const auto name = find_default_column(reading.columns, NAME_COLUMN_SET))
            combo_name->show_label(QString::fromStdString(*name));
        if (const auto split = find_default_column(reading.columns, SPLIT_COLUMN_SET)) {
            combo_split_col->show_label(QString::fromStdString(*split));
            var_split.set(true);
            toggle_split_ui();
            log("✅ 자동분할 기준: " + *split, LogTag::Info);
        } else {
            var_split.set(false);
            toggle_split_ui();
        }
        log("✅ 컬럼 로드 (" + std::string(encoding_label(reading.encoding)) + ")", LogTag::Info);
    } catch (...) {
        // Column detection is a convenience: a sample it cannot read changes nothing.
    }
}

} // namespace vellaro
