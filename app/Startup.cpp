// Program start and end: the checks and settings before the first window, and the way out.

#include "Startup.h"

#include "FolderLock.h"
#include "OsmosisMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

#include <geos_c.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vellaro {

bool geometry_engine_available()
{
    GEOSContextHandle_t handle = GEOS_init_r();
    if (!handle)
        return false;
    const char *version = GEOSversion();
    GEOS_finish_r(handle);
    return version != nullptr && *version != '\0';
}

bool install_qt_korean_translation(const fs::path &program_dir)
{
    static QTranslator translator; // lives as long as the program
    static bool installed = false;
    if (installed)
        return true;
    const QStringList folders {
        QString::fromStdString(path_to_utf8(program_dir / "translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString &folder : folders) {
        if (translator.load(QStringLiteral("qtbase_ko"), folder)) {
            installed = QCoreApplication::installTranslator(&translator);
            return installed;
        }
    }
    return false;
}

void install_font_fallbacks()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QFont::insertSubstitutions(QStringLiteral("맑은 고딕"),
                               {QStringLiteral("Malgun Gothic"), QStringLiteral("NanumGothic"),
                                QStringLiteral("Noto Sans CJK KR")});
    QFont::insertSubstitutions(QStringLiteral("Consolas"),
                               {QStringLiteral("NanumGothicCoding"), QStringLiteral("D2Coding"),
                                QStringLiteral("DejaVu Sans Mono")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("NanumGothic")});
}

void install_program_icon()
{
    QIcon icon;
    for (const QFileInfo &png : QDir(":/icons").entryInfoList({"vellaro-*.png"}, QDir::Files))
        icon.addFile(png.filePath());
    QGuiApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName("vellaro");
}

void end_program(int exit_code)
{
    terminate_running_builds();
    release_folder_locks();
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exit_code);
}

} // namespace vellaro
