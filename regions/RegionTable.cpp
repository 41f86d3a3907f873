#include "RegionTable.h"

#include "Encoding.h"
#include "TextFile.h"
#include "Unicode.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vellaro {

std::string RegionTable::get_korean_name(std::string_view code) const
{
    std::string trimmed = trim_table_space(code);
    const auto it = SIGUNGU_DICT.find(trimmed);
    if (it != SIGUNGU_DICT.end())
        return it->second;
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

void load_sigungu_dict(const fs::path &sigungu_file, RegionTable &table, const LogFn &log)
{
    table.SIGUNGU_DICT.clear();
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
        std::string text;
        try {
            text = decode_strict(bytes, Encoding::Utf8);
        } catch (const DecodeError &) {
            text = decode_strict(bytes, Encoding::Cp949);
        }
        parse_sigungu_text(text, table);
        log("✅ 지역 코드 " + std::to_string(table.size()) + "개 로드.", LogTag::Info);
    } catch (...) {
        // Swallowed: the table keeps what was stored before the failure.
    }
}

} // namespace vellaro
