#pragma once
// Region code table: the region code file, its loading and the lookup.

#include "Log.h"
#include "Paths.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace vellaro {

inline constexpr std::string_view DEFAULT_SIGUNGU_DATA = "11000,서울특별시\n41000,경기도\n";

class RegionTable
{
public:
    // SIGUNGU_DICT: code -> region name.
    std::unordered_map<std::string, std::string> SIGUNGU_DICT;

    // The region name stored for the trimmed code, or the trimmed code itself.
    std::string get_korean_name(std::string_view code) const;
    std::size_t size() const { return SIGUNGU_DICT.size(); }
};

// Creates the file with DEFAULT_SIGUNGU_DATA when no entry of that name exists.
// Failures are swallowed.
void ensure_sigungu_file(const fs::path &sigungu_file);

// Empties `table`, loads the file (strict UTF-8, else strict cp949) and logs
// "✅ 지역 코드 {count}개 로드." on success. Failures are swallowed.
void load_sigungu_dict(const fs::path &sigungu_file, RegionTable &table, const LogFn &log);

// Parses decoded file text into the table (exposed for tests).
void parse_sigungu_text(std::string_view utf8, RegionTable &table);

} // namespace vellaro
