// The help button and the maker's link.

#include "Help.h"

#include "BatchConverterApp.h"
#include "OptionTables.h"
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

// True when `text` is a default text of an earlier version, as written.
bool earlier_default(const std::string &text)
{
    for (const std::string_view earlier : {EARLIER_HELP_TEXT, EARLIER_HELP_TEXT_2})
        if (text == earlier || text == with_line_ends(earlier))
            return true;
    return false;
}

// "- {label}\n    기본 테마: …\n    동봉 테마: …" for every style of a list.
std::string style_lines(const std::vector<StyleOption> &options)
{
    std::string out;
    for (const StyleOption &o : options) {
        std::string tip = style_tooltip(o);
        for (std::size_t at = tip.find('\n'); at != std::string::npos; at = tip.find('\n', at + 1))
            tip.replace(at, 1, "\n    ");
        out += "- " + tip + "\n";
    }
    return out;
}

} // namespace

std::string default_help_text()
{
    return std::string(
               "[VELLARO 지적도 변환기 사용법]\n"
               "\n"
               "1. 작업 폴더: '📂 찾기'를 누르거나 폴더(또는 .shp 파일)를 창에 끌어다 놓으세요.\n"
               "   폴더 안의 모든 .shp 파일을 변환합니다. 마지막 폴더와 설정은 다음에도 남습니다.\n"
               "2. 데이터 입력: 인코딩(보통 Auto 또는 cp949)과 컬럼을 확인하세요.\n"
               "   Name 컬럼(예: JIBUN)의 값이 필지 이름(지번)으로 지도에 표시됩니다.\n"
               "3. 스타일 선택: 지도에 표시될 선과 점의 스타일, 좌표계, 지도 엔진을 고르세요.\n"
               "   - 좌표계: '자동 감지'는 .prj 파일의 좌표계를 씁니다. 한국 자료에 흔한 좌표계:\n"
               "     EPSG:5186 (중부원점 2010) 연속지적도, EPSG:5174 (중부원점) 옛 지적도,\n"
               "     EPSG:5179 (UTM-K) 도로명주소·행정구역 자료, EPSG:4326 경위도(GPS).\n"
               "     .prj가 없거나 지도가 엉뚱한 곳에 나온다고 로그가 알리면 좌표계를 골라 "
               "주세요.\n"
               "   - 엔진: '내장'(기본값)은 빠르고 메모리를 적게 씁니다. 'Osmosis'는 프로그램 "
               "폴더에\n"
               "     osmosis-0.48.3과 java8 폴더가 있을 때 쓸 수 있으며, '메모리'는 Osmosis에만 "
               "쓰입니다.\n"
               "   - 경계 확대 / 지번 확대: 필지 경계는 고른 확대 수준(13~16)부터, 지번은\n"
               "     고른 확대 수준(15~18)부터 지도에 들어갑니다 (기본 13과 16).\n"
               "4. 자동 분할: 전국·시도 단위로 합쳐진 파일은 지역 코드 컬럼으로 시/군/구(5자리)\n"
               "   또는 도(2자리)마다 지도를 따로 만듭니다.\n"
               "5. 실행: '🚀 지도 생성'을 누르면 변환이 시작됩니다. 실행 중에는 설정이 잠기고,\n"
               "   '⏹ 중지'로 언제든 멈출 수 있습니다(만들던 지도는 "
               "지워집니다).\n"
               "   아래 상태 줄에 지금 변환하는 파일, 경과 시간과 남은 시간이 나옵니다.\n"
               "\n"
               "[지도가 만들어지는 곳]\n"
               "- 일반 모드: 셰이프파일이 있는 작업 폴더에 '{파일 이름}.map' (지역 코드가 든\n"
               "  이름은 '{지역 이름}_{코드}.map').\n"
               "- 자동 분할: split_result 폴더에 '{지역 이름}_{코드}.map'. 분할할 때마다 이전\n"
               "  결과는 휴지통으로 옮겨집니다.\n"
               "- 지도 옆에 지도 테마도 함께 만들어집니다: vellaro-theme.xml(테마),\n"
               "  vellaro-theme.zip(압축한 같은 테마), vellaro-theme-rules.xml(다른 테마에 붙여\n"
               "  넣을 지적도 규칙: <rendertheme> 안, 도로 규칙보다 앞에 넣으세요).\n"
               "- 끝나면 '📂 결과 폴더 열기'로 지도가 있는 폴더를 엽니다. 실패한 파일이 있으면\n"
               "  로그에 그 이유와 할 일이 나옵니다.\n"
               "\n"
               "[스타일과 테마]\n"
               "지도에는 색이 들어 있지 않습니다. 선과 점을 어떻게 그릴지는 앱의 테마가 정합니다.\n"
               "'지적도 전용 (cadastre=parcel / cadastre=lot)'을 테두리와 중심점에 함께 고르고\n"
               "동봉 테마(vellaro-theme.xml)로 보면 경계는 도로 아래의 선으로, 지번은 길 이름과\n"
               "지명에 자리를 양보하는 작은 글씨로, 지목(대, 전, 답, 임, 도 …)마다 다른 색으로\n"
               "그려집니다. 테마 메뉴에서 경계와 지번을 켜고 끄고, 지번을 지목 색으로 또는\n"
               "한 색으로 그릴지 고를 수 있습니다.\n"
               "[테두리]\n")
        + style_lines(DEFAULT_LINE_OPTIONS) + "[중심점]\n" + style_lines(DEFAULT_POINT_OPTIONS)
        + "\n"
          "[휴대폰 지도 앱으로 옮기기]\n"
          "지적도 지도는 배경지도(도로와 지명이 든 Mapsforge 지도, 예: OpenAndroMaps) 위에\n"
          "겹쳐 보도록 만든 지도입니다. 지도의 범위가 자료가 있는 곳뿐이라 배경지도를\n"
          "가리지 않습니다. 앱에서 배경지도와 함께 여세요('모든 지도' 방식이나 겹침 레이어).\n"
          ".map 파일과 테마는 USB 케이블, 클라우드 드라이브 등으로 휴대폰에 복사합니다.\n"
          "(앱 버전에 따라 메뉴 이름과 폴더가 조금 다를 수 있습니다.)\n"
          "- OruxMaps: .map 파일을 oruxmaps/mapfiles 폴더에, vellaro-theme.xml을\n"
          "  oruxmaps/mapstyles 폴더에 넣습니다. 지도 목록에서 배경지도와 지적도 지도를\n"
          "  함께 고르고(여러 지도 한꺼번에 보기), Mapsforge 테마로 vellaro-theme을 고릅니다.\n"
          "- Locus Map: .map 파일을 Locus/mapsVector 폴더에, vellaro-theme.zip을\n"
          "  Locus/mapsVector/_themes 폴더에 넣습니다. 배경지도를 연 뒤 지적도 지도를\n"
          "  겹침 지도로 더하고, 지도 테마에서 vellaro-theme을 고릅니다.\n"
          "- c:geo: 설정 > 지도의 오프라인 지도 폴더에 .map 파일을, 테마 폴더에\n"
          "  vellaro-theme.xml을 넣습니다. 지도 종류에서 배경지도와 지적도 지도를 함께\n"
          "  고르고, 지도 테마에서 vellaro-theme을 고릅니다.\n"
          "- 앱이 한 번에 한 테마만 쓰면 동봉 테마가 배경지도의 도로와 지명도 그립니다.\n"
          "  다른 테마를 쓰고 싶으면 vellaro-theme-rules.xml의 규칙을 그 테마에 붙여 넣으세요.\n"
          "\n"
          "* 문의: " MAKER_WEB_ADDRESS "\n";
}

void ensure_help_file(const fs::path &help_file)
{
    std::error_code ec;
    if (fs::exists(help_file, ec) || ec) {
        const std::optional<std::string> now = file_bytes(help_file);
        if (!now || !earlier_default(*now))
            return;
    }
    try {
        write_text_file(help_file, default_help_text());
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
                    QString::fromStdString(text ? *text : default_help_text()), QMessageBox::Ok,
                    root);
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
