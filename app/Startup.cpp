#include "Startup.h"

#include "MapBuild.h"

#include <QFont>
#include <QStringList>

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

void end_program(int exit_code)
{
    terminate_running_builds();
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exit_code);
}

} // namespace vellaro
