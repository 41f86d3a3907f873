#pragma once
// The files a shapefile is made of, and the checks of their headers that GDAL
// leaves out (record counts, the .dbf's field descriptors).

#include "Paths.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro {

// Every file that belongs beside a ".shp": first the four this program writes
// (in the order they are removed after a split file's conversion), then the
// indexes and metadata other programs keep.
inline constexpr std::array<std::string_view, 9> kShapefileCompanions
    = {".dbf", ".shx", ".prj", ".cpg", ".qix", ".sbn", ".sbx", ".qpj", ".shp.xml"};

// `shp` with its extension replaced by each companion's, in the order above.
std::vector<fs::path> companion_paths(const fs::path &shp);

// The .dbf header as stored.
struct DbfHeader
{
    std::uint8_t version = 0; // first byte: 0x03 dBASE III, 0x30..0x32 Visual FoxPro, ...
    std::uint32_t record_count = 0;
    std::uint16_t header_length = 0;
    std::uint16_t record_length = 0;
    std::vector<std::uint32_t> field_widths; // one per descriptor before the 0x0D terminator
    std::vector<char> field_types; // 'C', 'N', 'F', 'D', ..., parallel to field_widths
    bool terminated = false; // the descriptors end with 0x0D inside the header
    std::size_t descriptors_end = 0; // bytes up to and with the terminator, when terminated
    // The bytes between the terminator and header_length are all zero (filler).
    bool filler_after_terminator = true;
    std::uintmax_t file_size = 0;

    // Where the last record ends by the header.
    std::uintmax_t records_end() const
    {
        return std::uintmax_t {header_length}
        + std::uintmax_t {record_count} * std::uintmax_t {record_length};
    }
};

// The header of a .dbf file, or none when the file cannot be read or is
// shorter than a header.
std::optional<DbfHeader> read_dbf_header(const fs::path &dbf);

// What is wrong with a .dbf header in itself, in Korean; empty when nothing
// (the file's size is dbf_size_fault's).
// `gdal_fields` is the number of attribute columns GDAL found in it.
std::string dbf_header_fault(const DbfHeader &h, std::size_t gdal_fields);

// The number of records a .shx lists, and where the last one ends in the .shp.
struct ShxIndex
{
    std::uint64_t record_count = 0;
    std::uint64_t last_record_end = 100; // bytes; the .shp's header alone when there are no records
};
// None when the .shx cannot be read, its size is not a header and whole
// records, or its header declares another length than the file has.
std::optional<ShxIndex> read_shx_index(const fs::path &shx);

// The first record whose place in the .shp disagrees with the .shx entry
// that points at it: the record number or content length stored there
// differs from what the .shx says, or the record runs past the end of the
// .shp. Sizes are in bytes.
struct ShpRecordMismatch
{
    std::uint64_t record = 0; // from 1, as the .shx lists it
    std::uint64_t offset = 0; // where the .shx says the record starts
    std::uint64_t shx_length = 0; // its content length by the .shx
    // What the .shp holds there; none when the record's header lies beyond the file.
    std::optional<std::uint64_t> shp_number;
    std::optional<std::uint64_t> shp_length;
};
// None when every record lines up (or a file cannot be read: the other
// checks report that).
std::optional<ShpRecordMismatch> first_misaligned_record(const fs::path &shp, const fs::path &shx);

// What the deletion marks of a .dbf's records say: each record opens with a
// blank (kept) or '*' (deleted; GDAL skips it). Any other byte there means
// the records are shifted.
struct DbfRecordMarks
{
    std::uint64_t deleted = 0;
    // The first record (from 1) whose mark is neither; none when all are.
    std::optional<std::uint64_t> first_bad;
};
DbfRecordMarks read_dbf_record_marks(const fs::path &dbf, const DbfHeader &h);

// Where bytes were put into or cut out of the records of a .dbf whose size
// disagrees with its header: in a record from `from` to `to` (from 1), the
// first whose values are shifted. The records before it read right where the
// header puts them, those after it right when shifted by the bytes too many
// (or too few); a record reads right when its deletion mark is blank or '*'
// and its numbers and dates hold only what such fields hold. None when no
// single shift explains the file.
struct DbfShift
{
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};
std::optional<DbfShift> find_dbf_shift(const fs::path &dbf, const DbfHeader &h);

// What is wrong with the size of a .dbf whose header is sound, in Korean;
// empty when the records fill the file exactly, with or without the end mark
// (0x1A) after them.
std::string dbf_size_fault(const fs::path &dbf, const DbfHeader &h);

// The length in bytes the .shp's header declares for the whole file; none
// when the header cannot be read.
std::optional<std::uint64_t> read_shp_declared_length(const fs::path &shp);

// The shape type the .shp's header declares (5 polygon, 31 MultiPatch, ...);
// none when the header cannot be read.
inline constexpr std::int32_t kShpMultiPatch = 31;
std::optional<std::int32_t> read_shp_shape_type(const fs::path &shp);

// The companion of `shp` with extension `ext` (".dbf") as it exists, in lower
// or upper case; none when neither exists.
std::optional<fs::path> existing_companion(const fs::path &shp, std::string_view ext);

} // namespace vellaro
