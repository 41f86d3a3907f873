// The working folder: choosing it, listing its shapefiles, proposing columns.

#include "BatchConverterApp.h"
#include "FrontEnd.h"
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
        shp_files = list_working_folder(path_from_utf8(target_dir),
                                        [this](const std::string &m, LogTag t) { log(m, t); });
    } catch (...) {
        // The folder vanished or cannot be read: keep the earlier list, say nothing.
        return;
    }
    load_columns();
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
