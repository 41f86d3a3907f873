#pragma once
// The region codes built into the program: the 2-digit 시도 and 5-digit 시군구
// codes of the 법정동코드, current and former, with their full official names
// (generated at build time from data/region-codes.csv).

#include <span>
#include <string_view>

namespace vellaro {

struct BuiltinRegion
{
    std::string_view code;
    std::string_view name; // full name with its 시도, e.g. "서울특별시 중구"
    bool current; // false: a code no longer in use, kept for older data files
};

std::span<const BuiltinRegion> builtin_regions();

} // namespace vellaro
