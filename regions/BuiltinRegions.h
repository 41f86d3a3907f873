#pragma once
// The region codes built into the program: the 2-digit 시도 and 5-digit 시군구
// codes of the 법정동코드, current and former, with their full official names
// (generated at build time from data/region-codes.csv), and those of
// 통계청 (SGIS) boundary files (data/kostat-sigungu-2018.csv).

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

// 통계청's own codes of its 2018 boundaries (11 서울특별시, 11010 서울특별시
// 종로구, 31011 경기도 수원시 장안구): the same digits often name another place
// among the 법정동 codes. Every one is current.
std::span<const BuiltinRegion> builtin_kostat_regions();

} // namespace vellaro
