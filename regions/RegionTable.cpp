// The region code table: its file, its loading and its lookups.

#include "RegionTable.h"

#include "BuiltinRegions.h"
#include "Encoding.h"
#include "TextFile.h"
#include "Unicode.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vellaro {

namespace {

const std::unordered_map<std::string_view, std::string_view> &builtin_index()
{
    static const auto index = [] {
        std::unordered_map<std::string_view, std::string_view> m;
        for (const BuiltinRegion &r : builtin_regions())
            m.emplace(r.code, r.name);
        return m;
    }();
    return index;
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
    if (code.size() != 5 || code.compare(2, 3, "000") != 0)
        return std::nullopt;
    for (const char c : code)
        if (c < '0' || c > '9')
            return std::nullopt;
    return code.substr(0, 2);
}

} // namespace

std::string RegionTable::get_korean_name(std::string_view code) const
{
    std::string trimmed = trim_table_space(code);
    const auto lookup = [this](const std::string &key) -> std::optional<std::string> {
        // The user's file has the last word over the built-in table.
        if (const auto it = SIGUNGU_DICT.find(key); it != SIGUNGU_DICT.end())
            return it->second;
        if (const auto builtin = builtin_region_name(key))
            return std::string(*builtin);
        return std::nullopt;
    };
    if (auto name = lookup(trimmed))
        return *name;
    if (const auto province = province_of_padded_code(trimmed))
        if (auto name = lookup(*province))
            return *name;
    return trimmed;
}

void ensure_sigungu_file(const fs::path &sigungu_file)
{
    std::error_code ec;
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
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;

        const std::size_t c1 = line.find(',');
        if (c1 == std::string_view::npos)
            continue;
        const std::size_t c2 = line.find(',', c1 + 1);
        const std::string_view code = line.substr(0, c1);
        const std::string_view name = line.substr(
            c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);
        table.SIGUNGU_DICT[trim_table_space(code)] = trim_table_space(name);
    }
}

bool parse_sigungu_bytes(std::string_view bytes, RegionTable &table)
{
    // The failure of both readings is never shown, so no error text is built.
    std::optional<std::string> text = try_decode(bytes, Encoding::Utf8);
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
