#pragma once
// Region code table: the region code file, its loading and the lookup.

#include "Log.h"
#include "Paths.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vellaro {

inline constexpr std::string_view DEFAULT_SIGUNGU_DATA = "11000,서울특별시\n41000,경기도\n";

// The code systems of region codes built in: the 법정동코드 of cadastral
// files, and 통계청's own codes of its (SGIS) boundary files.
enum class RegionCodes { Legal, Kostat };

class RegionTable
{
public:
    // SIGUNGU_DICT: code -> region name, as loaded from the user's region file.
    std::unordered_map<std::string, std::string> SIGUNGU_DICT;

    // The built-in table names are taken from after the user's file.
    RegionCodes codes = RegionCodes::Legal;

    // The region name for the trimmed code: the user's entry first, then the
    // built-in table of `codes` (for 법정동 codes, current and former ones);
    // for a five-digit code that is a 시도 code followed by "000" (26000),
    // the name of that 시도 (부산광역시); else the trimmed code itself.
    std::string get_korean_name(std::string_view code) const;
    // The name of the trimmed code from the user's file or the built-in table
    // of `system`, the same way; none when neither knows it.
    std::optional<std::string> known_name(std::string_view code, RegionCodes system) const;
    // Entries of the user's file.
    std::size_t size() const { return SIGUNGU_DICT.size(); }
};

// How the region codes of one file fit the built-in tables, and so which
// table names its maps.
struct RegionCodeFit
{
    std::size_t codes = 0; // distinct codes looked at
    std::size_t unknown = 0; // known neither to the user's file nor as 법정동 codes
    // Neither in the user's file nor current 법정동 codes: 통계청's 시도 codes
    // 21 to 25 are those of the 직할시 before 1995 among the 법정동 codes.
    std::size_t not_current = 0;
    bool all_kostat = false; // every code is 통계청's (or in the user's file)

    // 통계청's table when every code is in it and most are not 법정동 codes in use.
    RegionCodes naming() const
    {
        return all_kostat && not_current * 2 > codes ? RegionCodes::Kostat : RegionCodes::Legal;
    }
    bool mostly_unknown() const { return unknown * 2 > codes; }
};
RegionCodeFit fit_region_codes(const std::vector<std::string> &codes, const RegionTable &table);

// The log line of a fit: which table names the maps when it is 통계청's, a
// warning when most codes are unknown to the 법정동 table; none otherwise.
std::optional<std::pair<std::string, LogTag>> region_codes_line(const RegionCodeFit &fit);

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
