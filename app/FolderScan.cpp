// The working folder: choosing it, listing its shapefiles, proposing columns.

#include "BatchConverterApp.h"
#include "FrontEnd.h"
#include "MapPanel.h"
#include "WidgetKit.h"

#include <QLineEdit>
#include <QSettings>

#include <filesystem>

namespace vellaro {

void BatchConverterApp::select_folder()
{
    // The chooser opens at the folder chosen last, in this start or an earlier one.
    QString start = QString::fromStdString(target_dir);
    if (start.isEmpty())
        start = settings->value(QStringLiteral("folder")).toString();
    std::error_code ec;
    if (start.isEmpty() || !fs::is_directory(path_from_utf8(start.toStdString()), ec))
        start = QString::fromStdString(path_to_utf8(paths.base_dir));
    const QString chosen = choose_folder ? choose_folder(start) : QString();
    if (chosen.isEmpty())
        return;
    choose_working_folder(chosen);
}

void BatchConverterApp::choose_working_folder(const QString &chosen)
{
    target_dir = chosen.toStdString();
    entry_dir->setText(chosen);
    try {
        shp_files = list_working_folder(path_from_utf8(target_dir),
                                        [this](const std::string &m, LogTag t) { log(m, t); });
    } catch (const fs::filesystem_error &) {
        // The folder vanished or cannot be read: keep the earlier list, say nothing.
        save_settings();
        return;
    }
    load_columns();
    map_panel->set_folders({path_from_utf8(target_dir), paths.split_dir});
    save_settings();
}

void BatchConverterApp::load_columns()
{
    if (target_dir.empty())
        return;
    const std::optional<ColumnProposal> proposal
        = propose_columns(path_from_utf8(target_dir), shp_files,
                          [this](const std::string &m, LogTag t) { log(m, t); });
    if (!proposal)
        return;
    const QStringList columns = to_qt_list(proposal->reading.columns);
    combo_tag->set_choices(columns);
    combo_name->set_choices(columns);
    combo_split_col->set_choices(columns);

    if (proposal->tag_column)
        combo_tag->show_label(QString::fromStdString(*proposal->tag_column));
    if (proposal->name_column)
        combo_name->show_label(QString::fromStdString(*proposal->name_column));
    if (proposal->split_column)
        combo_split_col->show_label(QString::fromStdString(*proposal->split_column));
    var_split.set(proposal->split_column.has_value());
    toggle_split_ui();
}

} // namespace vellaro
