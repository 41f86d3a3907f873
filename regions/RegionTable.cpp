// The region code table: its file, its loading and its lookups.

#include "RegionTable.h"

#include "BuiltinRegions.h"
#include "Encoding.h"
#include "TextFile.h"
#include "Unicode.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vellaro {

namespace {

using Index = std::unordered_map<std::string_view, std::string_view>;

// The map holds views into the built-in table, not copies, so it is usable only while that table's
// text lives. If a code appears twice, emplace keeps the first name.
Index index_of(std::span<const BuiltinRegion> regions)
{
    Index m;
    for (const BuiltinRegion &r : regions)
        m.emplace(r.code, r.name);
    return m;
}

const Index &builtin_index()
{
    static const Index index = index_of(builtin_regions());
    return index;
}

// A former code and an unknown one both give false. The match is exact, so callers trim the code
// and shorten a padded one first.
bool is_current_legal_code(std::string_view code)
{
    static const auto current = [] {
        std::unordered_map<std::string_view, bool> m;
        for (const BuiltinRegion &r : builtin_regions())
            m.emplace(r.code, r.current);
        return m;
    }();
    const auto it = current.find(code);
    return it != current.end() && it->second;
}

std::optional<std::string_view> builtin_name(std::string_view code, RegionCodes system)
{
    if (system == RegionCodes::Legal)
        return builtin_region_name(code);
    static const Index kostat = index_of(builtin_kostat_regions());
    const auto it = kostat.find(code);
    if (it == kostat.end())
        return std::nullopt;
    return it->second;
}

} // namespace

std::optional<std::string_view> builtin_region_name(std::string_view code)
{
    const auto &index = builtin_index();
    const auto it = index.find(code);
    if (it == index.end())
        return std::nullopt;
    return it->second;
}

std::size_t builtin_region_count()
{
    return builtin_regions().size();
}

namespace {

// "26000": a 시도 code ("26") filled up to five digits, as split runs over a
// 시도-level column with the length 5 and files named after a 시도 give it.
std::optional<std::string> province_of_padded_code(const std::string &code)
{
    // The size is tested first because compare would throw on a code shorter than two characters.
    // 26110 fails here, since its last three digits are 110.
    if (code.size() != 5 || code.compare(2, 3, "000") != 0)
        return std::nullopt;
    for (const char c : code)
        if (c < '0' || c > '9')
            return std::nullopt;
    return code.substr(0, 2);
}

} // namespace

std::optional<std::string> RegionTable::known_name(std::string_view code, RegionCodes system) const
{
    const std::string trimmed = trim_table_space(code);
    const auto lookup = [&](const std::string &key) -> std::optional<std::string> {
        // The user's file has the last word over the built-in tables.
        if (const auto it = SIGUNGU_DICT.find(key); it != SIGUNGU_DICT.end())
            return it->second;
        if (const auto builtin = builtin_name(key, system))
            return std::string(*builtin);
        return std::nullopt;
    };
    // The whole code goes first, so an entry for 26000 itself wins; only then is 26 looked up,
    // again in the user's file before the built-in table.
    if (auto name = lookup(trimmed))
        return name;
    if (const auto province = province_of_padded_code(trimmed))
        return lookup(*province);
    return std::nullopt;
}

std::string RegionTable::get_korean_name(std::string_view code) const
{
    if (auto name = known_name(code, codes))
        return *name;
    return trim_table_space(code);
}

RegionCodeFit fit_region_codes(const std::vector<std::string> &codes, const RegionTable &table)
{
    RegionCodeFit fit;
    fit.all_kostat = true;
    std::vector<std::string> seen;
    for (const std::string &code : codes) {
        const std::string trimmed = trim_table_space(code);
        if (std::find(seen.begin(), seen.end(), trimmed) != seen.end())
            continue;
        seen.push_back(trimmed);
        ++fit.codes;
        const bool user = table.SIGUNGU_DICT.count(trimmed) > 0;
        // Legal is asked for whatever table.codes says: the fit decides which system suits the
        // file, so it must not depend on the one now set.
        if (!table.known_name(trimmed, RegionCodes::Legal))
            ++fit.unknown;
        // A padded code is judged by its 시도 part: 26000 counts as current when 26 is. A former
        // code raises this count but not unknown, since known_name finds it too.
        if (!user && !is_current_legal_code(province_of_padded_code(trimmed).value_or(trimmed)))
            ++fit.not_current;
        if (!table.known_name(trimmed, RegionCodes::Kostat))
            fit.all_kostat = false;
    }
    // With no codes the loop never clears the flag, so an empty list is ruled out here.
    fit.all_kostat = fit.all_kostat && fit.codes > 0;
    return fit;
}

std::optional<std::pair<std::string, LogTag>> region_codes_line(const RegionCodeFit &fit)
{
    const std::string of = "지역 코드 " + std::to_string(fit.codes) + "개 중 ";
    // Tested before the warning, because 통계청 codes can also be mostly unknown to the 법정동 table and
    // this line then explains them. naming() wants more than half: of 10 codes, 6 not current give
    // 12 > 10 and this line, 5 do not.
    if (fit.naming() == RegionCodes::Kostat)
        return std::pair {"   ℹ️ " + of + std::to_string(fit.not_current)
                              + "개가 지금 쓰는 법정동 코드가 아니고 모두 통계청(SGIS) 2018년 "
                                "시군구 코드여서, 지도 이름은 "
                                "통계청 코드 표로 붙입니다 (sigungu_code.txt에 적은 이름이 "
                                "먼저입니다).",
                          LogTag::Info};
    if (fit.mostly_unknown())
        return std::pair {"   ⚠️ " + of + std::to_string(fit.unknown)
                              + "개가 법정동 코드 표에 없습니다. 다른 코드 체계의 코드라면 지도 "
                                "이름이 'Region_코드'가 "
                                "되거나 다른 곳의 이름이 붙습니다. 분할 컬럼을 확인하거나 "
                                "sigungu_code.txt에 코드와 이름을 적으세요.",
                          LogTag::Warn};
    return std::nullopt;
}

void ensure_sigungu_file(const fs::path &sigungu_file)
{
    std::error_code ec;
    // An error while checking also ends here, so a file that may exist but cannot be examined is
    // not overwritten with the defaults.
    if (fs::exists(sigungu_file, ec) || ec)
        return;
    try {
        write_text_file(sigungu_file, DEFAULT_SIGUNGU_DATA);
    } catch (...) {
        // Best effort: a missing region file only means no region names.
    }
}

void parse_sigungu_text(std::string_view text, RegionTable &table)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        // Line endings: LF, CR LF, or a lone CR.
        pos = end;
        // CR LF is stepped over as one ending, a lone CR or LF as one character. At the end of the
        // text pos stays at size() and the loop ends.
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;

        const std::size_t c1 = line.find(',');
        if (c1 == std::string_view::npos)
            continue;
        // A second comma ends the name and the rest of the line is ignored: in 26110,중구,memo c1 is
        // 5 and, at three UTF-8 bytes a syllable, c2 is 12, so the name takes 6 bytes.
        const std::size_t c2 = line.find(',', c1 + 1);
        const std::string_view code = line.substr(0, c1);
        const std::string_view name = line.substr(
            c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);
        // Assignment lets a later line for the same code replace an earlier one.
        table.SIGUNGU_DICT[trim_table_space(code)] = trim_table_space(name);
    }
}

bool parse_sigungu_bytes(std::string_view bytes, RegionTable &table)
{
    // The failure of both readings is never shown, so no error text is built.
    std::optional<std::string> text = try_decode(bytes, Encoding::Utf8);
    // UTF-8 comes first because its strict form rejects nearly all Korean cp949 text, while UTF-8
    // bytes can pass as cp949 and give wrong characters.
    if (!text)
        text = try_decode(bytes, Encoding::Cp949);
    if (!text)
        return false;
    parse_sigungu_text(*text, table);
    return true;
}

namespace {

void load_user_file(const fs::path &sigungu_file, RegionTable &table, const LogFn &log)
{
    std::error_code ec;
    if (!fs::exists(sigungu_file, ec))
        return;
    if (fs::is_directory(sigungu_file, ec))
        return; // unreadable as a file: silently no table
    try {
        std::ifstream in(sigungu_file, std::ios::binary);
        if (!in)
            return;
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // Reaching the end of the file does not set bad(), so this catches real read errors and
        // keeps a half-read file from being parsed.
        if (in.bad())
            return;
        if (!parse_sigungu_bytes(bytes, table))
            return;
        log("✅ 지역 코드 " + std::to_string(table.size()) + "개 로드.", LogTag::Info);
    } catch (...) {
        // Swallowed: the table keeps what was stored before the failure.
    }
}

} // namespace

void load_sigungu_dict(const fs::path &sigungu_file, RegionTable &table, const LogFn &log)
{
    // Cleared before the file is looked at, so a missing or unreadable file leaves no names from
    // an earlier load. The built-in names are not copied in; known_name looks them up separately.
    table.SIGUNGU_DICT.clear();
    load_user_file(sigungu_file, table, log);
    try {
        std::size_t current = 0;
        for (const BuiltinRegion &r : builtin_regions())
            current += r.current ? 1 : 0;
        log("ℹ️ 내장 지역 코드 " + std::to_string(builtin_region_count()) + "개 (현행 "
                + std::to_string(current) + "개, 옛 코드 "
                + std::to_string(builtin_region_count() - current) + "개).",
            LogTag::Info);
    } catch (...) {
    }
}

} // namespace vellaro
