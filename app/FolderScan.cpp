// The working folder: choosing it, listing its shapefiles, proposing columns.

#include "BatchConverterApp.h"
#include "FrontEnd.h"
#include "MapPanel.h"
#include "OptionTables.h"
#include "WidgetKit.h"

#include <QDir>
#include <QLineEdit>
#include <QSettings>

#include <filesystem>
#include <optional>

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
    // Shown as the system writes paths: the folder chooser gives '/' on Windows too.
    const QString folder = QDir::toNativeSeparators(chosen);
    target_dir = folder.toStdString();
    entry_dir->setText(folder);
    try {
        shp_files = list_working_folder(path_from_utf8(target_dir),
                                        [this](const std::string &m, LogTag t) { log(m, t); });
    } catch (const fs::filesystem_error &) {
        // The folder vanished or cannot be read: keep the earlier list, say nothing.
        save_settings();
        return;
    }
    load_columns();
    show_data_view();
    save_settings();
}

void BatchConverterApp::show_data_view()
{
    std::vector<fs::path> files;
    for (const std::string &f : shp_files)
        files.push_back(path_from_utf8(target_dir) / path_from_utf8(f));
    map_panel->set_folders({path_from_utf8(target_dir), paths.split_dir}, std::move(files),
                           crs_code_for(combo_crs->label().toStdString()));
}

bool BatchConverterApp::typed_folder_pending() const
{
    return entry_dir->text() != QString::fromStdString(target_dir);
}

namespace {

// The folder a typed path names: as typed, else without the white space and
// the quotes a copied path often brings ("C:\지적도\" as Explorer copies it).
std::optional<fs::path> typed_folder(const QString &typed)
{
    QString text = typed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::error_code ec;
        const fs::path folder = path_from_utf8(text.toStdString());
        if (!text.isEmpty() && fs::is_directory(folder, ec))
            return folder;
        text = typed.trimmed();
        if (text.size() >= 2 && text.startsWith(QLatin1Char('"'))
            && text.endsWith(QLatin1Char('"')))
            text = text.mid(1, text.size() - 2).trimmed();
    }
    return std::nullopt;
}

} // namespace

bool BatchConverterApp::take_typed_folder()
{
    if (!typed_folder_pending())
        return true;
    const QString typed = entry_dir->text();
    const std::optional<fs::path> folder = typed_folder(typed);
    std::error_code ec;
    if (folder)
        fs::directory_iterator(*folder, ec); // can it be listed?
    if (!folder || ec) {
        log("❌ " + std::string(folder ? "폴더를 읽을 수 없습니다" : "폴더가 아닙니다") + ": '"
                + typed.toStdString()
                + "'. 있는 폴더의 경로를 입력하거나 '📂 찾기'로 폴더를 고르세요.",
            LogTag::Error);
        entry_dir->setText(QString::fromStdString(target_dir));
        return false;
    }
    choose_working_folder(QString::fromStdString(path_to_utf8(fs::absolute(*folder))));
    return true;
}

void BatchConverterApp::load_columns()
{
    if (target_dir.empty())
        return;
    const std::optional<ColumnProposal> proposal
        = propose_columns(path_from_utf8(target_dir), shp_files,
                          [this](const std::string &m, LogTag t) { log(m, t); });
    if (!proposal) {
        // Nothing read: the drop-downs stay, but no file takes a column of its own.
        name_column_of.clear();
        split_column_of.clear();
        return;
    }
    const QStringList columns = to_qt_list(proposal->reading.columns);
    combo_tag->set_choices(columns);
    combo_name->set_choices(columns + QStringList {QString::fromUtf8(NO_NAME_LABEL)});
    combo_split_col->set_choices(columns);

    if (proposal->tag_column)
        combo_tag->show_label(QString::fromStdString(*proposal->tag_column));
    if (proposal->name_column)
        combo_name->show_label(QString::fromStdString(*proposal->name_column));
    if (proposal->split_column)
        combo_split_col->show_label(QString::fromStdString(*proposal->split_column));
    var_split.set(proposal->split_column.has_value());
    toggle_split_ui();
    proposed_name = proposal->name_column.value_or("");
    proposed_split = proposal->split_column.value_or("");
    name_column_of = proposal->name_columns;
    split_column_of = proposal->split_columns;
}

} // namespace vellaro
