#pragma once
// Region code table: the region code file, its loading and the lookup.

#include "Log.h"
#include "Paths.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vellaro {

inline constexpr std::string_view DEFAULT_SIGUNGU_DATA = "11000,서울특별시\n41000,경기도\n";

class RegionTable
{
public:
    // SIGUNGU_DICT: code -> region name, as loaded from the user's region file.
    std::unordered_map<std::string, std::string> SIGUNGU_DICT;

    // The region name for the trimmed code: the user's entry first, then the
    // built-in table (current and former official codes); for a five-digit
    // code that is a 시도 code followed by "000" (26000), the name of that
    // 시도 (부산광역시); else the trimmed code itself.
    std::string get_korean_name(std::string_view code) const;
    // Entries of the user's file.
    std::size_t size() const { return SIGUNGU_DICT.size(); }
};

// The built-in name of a code (exact, untrimmed), or none.
std::optional<std::string_view> builtin_region_name(std::string_view code);
// Number of codes built into the program.
std::size_t builtin_region_count();

// Creates the file with DEFAULT_SIGUNGU_DATA when no entry of that name exists.
// Failures are swallowed.
void ensure_sigungu_file(const fs::path &sigungu_file);

// Empties `table`, loads the file (strict UTF-8, else strict cp949) and logs
// "✅ 지역 코드 {count}개 로드." on success; failures of the file are swallowed.
// Then logs, in every case, how many codes are built in.
void load_sigungu_dict(const fs::path &sigungu_file, RegionTable &table, const LogFn &log);

// Parses decoded file text into the table (exposed for tests).
void parse_sigungu_text(std::string_view utf8, RegionTable &table);
// Decodes the file's bytes (strict UTF-8, else strict cp949) and parses them;
// false, with the table untouched, when they are valid in neither.
bool parse_sigungu_bytes(std::string_view bytes, RegionTable &table);

} // namespace vellaro
