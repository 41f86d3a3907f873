#pragma once
// Generated cadastral data at national scale: one shapefile per 시/도 of the
// built-in region table, with parcels in every current 시군구 of it.

#include "PathText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellaro::fixtures {

// A 시/도 as the generator makes it: its 시군구 (the current leaf codes of the
// built-in region table, those that hold no 구 of their own) and its
// approximate number of parcels in the whole country's data (scale 1).
struct Province
{
    std::string code; // two digits, e.g. "47"
    std::string name; // "경상북도"
    std::uint64_t parcels = 0;
    std::vector<std::string> sigungu; // five-digit codes, ascending
    std::vector<std::string> sigungu_names; // their full names, in the same order
    // Rough extent in degrees (longitude, latitude).
    double west = 0, south = 0, east = 0, north = 0;
};

// Every current 시/도 of the built-in region table, in code order.
std::vector<Province> national_provinces();

struct NationalOptions
{
    double scale = 1.0; // fraction of the national parcel counts
    std::uint64_t seed = 1;
    std::vector<std::string> provinces; // two-digit codes; empty: all
};

// One written file and what it holds.
struct NationalFile
{
    fs::path shp;
    std::string province; // two-digit code
    std::uint64_t parcels = 0;
    std::size_t sigungu = 0; // number of 시군구 with parcels in the file
};

// The parcels one 시군구 gets out of its province's `total`: shares drawn from
// the seed, every 시군구 at least one parcel.
std::vector<std::uint64_t> sigungu_shares(const Province &p, std::uint64_t total,
                                          std::uint64_t seed);

// Writes "LSMD_CONT_LDREG_{code}.shp" (cp949 attributes, no .cpg, EPSG:5186) for
// each chosen province into `dir`, streaming: memory does not grow with the
// number of parcels. Columns: PNU (19 digits), JIBUN ("123-4대", "산12임"),
// BCHK, COL_ADM_SE (the 시군구 code), A2 (area in m²). The same options give the
// same bytes. Throws std::runtime_error for an unknown province or a file
// that cannot be written.
std::vector<NationalFile> write_national_fixtures(const fs::path &dir, const NationalOptions &opt);

} // namespace vellaro::fixtures
