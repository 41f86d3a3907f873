#include "Help.h"

#include "BatchConverterApp.h"
#include "TextFile.h"

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <system_error>

namespace vellaro {

namespace {

fs::path full_path(const fs::path &p)
{
    std::error_code ec;
    fs::path full = fs::absolute(p, ec);
    return ec ? p : full;
}

} // namespace

void ensure_help_file(const fs::path &help_file)
{
    std::error_code ec;
    if (fs::exists(help_file, ec) || ec)
        return;
    try {
        write_text_file(help_file, DEFAULT_HELP_TEXT);
    } catch (...) {
        // Opening is tried all the same; it reports what matters.
    }
}

void BatchConverterApp::open_help_file()
{
    ensure_help_file(paths.help_file);
    bool opened = false;
    try {
        opened = open_file && open_file(paths.help_file);
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        const QString where = QString::fromStdString(path_to_utf8(full_path(paths.help_file)));
        QMessageBox::information(root, QStringLiteral("알림"),
                                 QStringLiteral("도움말 파일을 열 수 없습니다.\n위치: ") + where);
    }
}

void BatchConverterApp::open_maker_site()
{
    if (open_url)
        open_url(QUrl(QStringLiteral("https://") + QString::fromUtf8(MAKER_SITE)));
}

} // namespace vellaro
