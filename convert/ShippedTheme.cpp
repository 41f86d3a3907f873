// The shipped render theme: its snippet of rules and the files written beside the maps.
#include "ShippedTheme.h"

#include "StoredZip.h"
#include "TextFile.h"

#include <cerrno>
#include <cstdio>
#include <regex>
#include <system_error>

namespace vellaro {

namespace {

// Both marks must match the theme's text byte for byte; theme_rules_snippet returns an empty
// string when either is not found.
constexpr std::string_view kRulesBegin = "<!-- 지적도 규칙 시작 -->";
constexpr std::string_view kRulesEnd = "<!-- 지적도 규칙 끝 -->";
// The menu's categories, and the one-colour lot numbers: without the menu,
// the lot numbers take their land category's colour.
const std::regex kCategory(R"( cat="[^"]*")");
// `[^]` also matches line breaks, so a rule may span lines; the lazy match stops at the first
// closing rule tag directly followed by '\n'. The leading spaces go too, leaving no blank line
// behind.
const std::regex kOneColourRule(R"( *<rule cat="lot-plain"[^>]*>[^]*?</rule>\n)");

// Binary mode keeps the bytes as given, which the zip needs and which keeps line ends from being
// converted twice.
void write_bytes(const fs::path &path, std::string_view bytes)
{
    std::FILE *f = open_file(path, "wb");
    if (!f)
        throw std::system_error(errno ? errno : EIO, std::generic_category(), path_to_utf8(path));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may fail to reach the disk only here.
    if (std::fclose(f) != 0 || !written)
        throw std::system_error(errno ? errno : EIO, std::generic_category(), path_to_utf8(path));
}

// `text` with each '\n' written as the platform's line ending, as the
// theme file holds it.
std::string with_line_ends(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += kLineEnd;
        else
            out += c;
    }
    return out;
}

} // namespace

std::string theme_rules_snippet()
{
    const std::string_view text = shipped_theme_text();
    const std::size_t begin = text.find(kRulesBegin);
    const std::size_t end = text.find(kRulesEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin)
        return {};
    // Cuts whole lines: from the line after the opening mark up to the line break before the
    // closing mark, that break included. With "B\nr\n  E", B and E being the marks, `first` is 2
    // and the length 2, giving "r\n".
    const std::size_t first = text.find('\n', begin) + 1;
    const std::string rules(text.substr(first, text.rfind('\n', end) + 1 - first));
    // The one-colour rules must go first: they are found by their cat attribute, which the outer
    // replacement strips from the remaining rules.
    return "<!-- Vellaro Converter 지적도 규칙: 다른 Mapsforge 테마의 <rendertheme> 안,\n"
           "     도로 규칙보다 앞에 붙여 넣으세요 (경계가 도로 아래에 그려집니다). -->\n"
        + std::regex_replace(std::regex_replace(rules, kOneColourRule, ""), kCategory, "");
}

void write_theme_files(const fs::path &folder)
{
    // Converted once, so the plain file and the zip's entry hold the same bytes.
    const std::string theme = with_line_ends(shipped_theme_text());
    write_bytes(folder / path_from_utf8(std::string(kThemeFileName)), theme);
    write_bytes(folder / path_from_utf8(std::string(kThemeZipName)),
                stored_zip({{std::string(kThemeFileName), theme}}));
    write_text_file(folder / path_from_utf8(std::string(kThemeRulesName)), theme_rules_snippet());
}

void write_theme_beside_maps(const fs::path &folder, const LogFn &log)
{
    // The success line comes after all three files are written; a failure at any of them is logged
    // instead of passed on, and files already written stay.
    try {
        write_theme_files(folder);
        log("🎨 지도 테마: " + std::string(kThemeFileName) + " (압축본 " + std::string(kThemeZipName)
                + ", 다른 테마에 넣을 규칙 " + std::string(kThemeRulesName)
                + ") — 지도와 함께 앱에 복사하세요.",
            LogTag::Info);
    } catch (const std::exception &e) {
        log("❌ 지도 테마 파일을 쓸 수 없습니다 (" + std::string(e.what())
                + "). 폴더에 쓸 수 있는지 확인하세요. 지도는 그대로 쓸 수 있습니다.",
            LogTag::Error);
    }
}

} // namespace vellaro
