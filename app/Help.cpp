#include "Help.h"

#include "BatchConverterApp.h"
#include "TextFile.h"

#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <system_error>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#endif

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

bool run_opener_command(const std::string &program, const fs::path &file)
{
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments({QString::fromStdString(path_to_utf8(file))});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return true;
}

bool open_with_default_app(const fs::path &file)
{
#ifdef _WIN32
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, file.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#elif defined(__APPLE__)
    return run_opener_command("open", file);
#else
    return run_opener_command("xdg-open", file);
#endif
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
