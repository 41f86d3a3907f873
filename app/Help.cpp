// The help button and the maker's link.

#include "Help.h"

#include "BatchConverterApp.h"
#include "TextFile.h"

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace vellaro {

namespace {

fs::path full_path(const fs::path &p)
{
    std::error_code ec;
    fs::path full = fs::absolute(p, ec);
    return ec ? p : full;
}

// The file's bytes, or none when it cannot be read.
std::optional<std::string> file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// `text` with the line endings the program writes on this system.
std::string with_line_ends(std::string_view text)
{
    std::string out;
    for (const char ch : text)
        out += ch == '\n' ? std::string(kLineEnd) : std::string(1, ch);
    return out;
}

} // namespace

void ensure_help_file(const fs::path &help_file)
{
    std::error_code ec;
    if (fs::exists(help_file, ec) || ec) {
        const std::optional<std::string> now = file_bytes(help_file);
        if (!now || (*now != EARLIER_HELP_TEXT && *now != with_line_ends(EARLIER_HELP_TEXT)))
            return;
    }
    try {
        write_text_file(help_file, DEFAULT_HELP_TEXT);
    } catch (const std::exception &) {
        // Opening is tried all the same; it reports what matters.
    }
}

void BatchConverterApp::open_help_file()
{
    ensure_help_file(paths.help_file);
    bool opened = false;
    try {
        opened = open_file && open_file(paths.help_file);
    } catch (const std::exception &) {
        opened = false;
    }
    if (opened)
        return;
    // No viewer for it: the text itself, in a box.
    const QString where = QString::fromStdString(path_to_utf8(full_path(paths.help_file)));
    const std::optional<std::string> text = file_bytes(paths.help_file);
    QMessageBox box(QMessageBox::Information, QStringLiteral("알림"),
                    QString::fromStdString(text ? *text : std::string(DEFAULT_HELP_TEXT)),
                    QMessageBox::Ok, root);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("도움말 파일을 열 수 없어 여기에 보여 드립니다.\n위치: ")
                           + where);
    box.exec();
}

void BatchConverterApp::open_maker_site()
{
    if (open_url)
        open_url(QUrl(QStringLiteral("https://") + QString::fromUtf8(MAKER_SITE)));
}

} // namespace vellaro
