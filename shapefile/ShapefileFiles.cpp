// The files of a shapefile and the checks of their headers that GDAL leaves out.

#include "ShapefileFiles.h"

#include "InputFile.h"

#include <algorithm>
#include <numeric>
#include <system_error>

namespace vellaro {

namespace {

constexpr std::size_t kDbfPrefix = 32; // fixed part of the header
constexpr std::size_t kDbfDescriptor = 32;
constexpr char kDbfTerminator = 0x0D;
constexpr char kDbfEnd = 0x1A; // may follow the last record
constexpr std::uint64_t kShpHeader = 100;
constexpr std::uint64_t kShxRecord = 8;
constexpr std::uint64_t kShpRecordHeader = 8;
// Visual FoxPro keeps a 263-byte link to its database after the descriptors.
constexpr std::size_t kFoxProBacklink = 263;
// Records of the .shp checked against the .shx are read in windows of this size.
constexpr std::size_t kShpWindow = 1 << 20;

std::uint32_t little_endian(std::string_view d, std::size_t at, std::size_t bytes)
{
    std::uint32_t v = 0;
    for (std::size_t i = bytes; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(d[at + i]);
    return v;
}

std::uint32_t big_endian32(std::string_view d, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(d[at + i]);
    return v;
}

std::string read_bytes(const fs::path &file, std::uintmax_t offset, std::size_t length)
{
    return InputFile(file).read(offset, length);
}

} // namespace

std::vector<fs::path> companion_paths(const fs::path &shp)
{
    std::vector<fs::path> out;
    out.reserve(kShapefileCompanions.size());
    for (const std::string_view ext : kShapefileCompanions) {
        fs::path p = shp;
        p.replace_extension(fs::path(std::string(ext)));
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<DbfHeader> read_dbf_header(const fs::path &dbf)
{
    const std::optional<std::uintmax_t> size = input_file_size(dbf);
    if (!size)
        return std::nullopt;
    const std::string prefix = read_bytes(dbf, 0, kDbfPrefix);
    if (prefix.size() < kDbfPrefix)
        return std::nullopt;
    DbfHeader h;
    h.file_size = *size;
    h.version = static_cast<std::uint8_t>(prefix[0]);
    h.record_count = little_endian(prefix, 4, 4);
    h.header_length = static_cast<std::uint16_t>(little_endian(prefix, 8, 2));
    h.record_length = static_cast<std::uint16_t>(little_endian(prefix, 10, 2));
    const std::string head = read_bytes(dbf, 0, h.header_length);
    for (std::size_t at = kDbfPrefix; at < head.size(); at += kDbfDescriptor) {
        if (head[at] == kDbfTerminator) {
            h.terminated = true;
            h.descriptors_end = at + 1;
            h.filler_after_terminator
                = head.find_first_not_of('\0', h.descriptors_end) == std::string::npos;
            break;
        }
        if (at + kDbfDescriptor > head.size())
            break;
        // Numbers keep their decimals in byte 17; other kinds use it as the
        // width's high byte (text fields longer than 255 bytes).
        const char type = head[at + 11];
        std::uint32_t width = static_cast<unsigned char>(head[at + 16]);
        if (type != 'N' && type != 'F')
            width += 256u * static_cast<unsigned char>(head[at + 17]);
        h.field_widths.push_back(width);
        h.field_types.push_back(type);
    }
    return h;
}

std::string dbf_header_fault(const DbfHeader &h, std::size_t gdal_fields)
{
    if (!h.terminated)
        return "열 정의의 끝 표시가 없습니다";
    // The records start where the header length says. Past the terminator
    // only zero filler or FoxPro's database link may stand: anything else
    // means every value would be read shifted by that many bytes.
    const bool foxpro = h.version >= 0x30 && h.version <= 0x32;
    if (h.header_length != h.descriptors_end && !h.filler_after_terminator
        && !(foxpro && h.header_length == h.descriptors_end + kFoxProBacklink))
        return "헤더 길이(" + std::to_string(h.header_length) + "바이트)가 열 정의가 끝나는 곳("
            + std::to_string(h.descriptors_end) + "바이트)과 맞지 않아 값이 밀려 읽힙니다";
    const std::size_t widths
        = std::accumulate(h.field_widths.begin(), h.field_widths.end(), std::size_t {1});
    if (widths != h.record_length)
        return "열 너비의 합(" + std::to_string(widths - 1) + ")이 행 길이("
            + std::to_string(h.record_length) + ")와 맞지 않습니다";
    if (h.field_widths.size() != gdal_fields)
        return "열 정의 " + std::to_string(h.field_widths.size()) + "개 중 "
            + std::to_string(gdal_fields) + "개만 읽혔습니다";
    return {};
}

std::optional<ShxIndex> read_shx_index(const fs::path &shx)
{
    const std::uintmax_t size = input_file_size(shx).value_or(0);
    if (size < kShpHeader || (size - kShpHeader) % kShxRecord != 0)
        return std::nullopt;
    // GDAL counts the records by the length the header declares: a header
    // that disagrees with the file would hide records or invent them.
    const std::string header = read_bytes(shx, 0, kShpHeader);
    if (header.size() < kShpHeader || std::uint64_t {big_endian32(header, 24)} * 2 != size)
        return std::nullopt;
    ShxIndex index;
    index.record_count = (size - kShpHeader) / kShxRecord;
    if (index.record_count == 0)
        return index;
    const std::string last = read_bytes(shx, size - kShxRecord, kShxRecord);
    if (last.size() < kShxRecord)
        return std::nullopt;
    // Offsets and lengths are in 16-bit words; the length leaves out the record's own header.
    index.last_record_end = std::uint64_t {big_endian32(last, 0)} * 2 + kShpRecordHeader
        + std::uint64_t {big_endian32(last, 4)} * 2;
    return index;
}

std::optional<ShpRecordMismatch> first_misaligned_record(const fs::path &shp, const fs::path &shx)
{
    const std::optional<std::uintmax_t> shx_size = input_file_size(shx);
    const std::optional<std::uintmax_t> shp_size = input_file_size(shp);
    if (!shx_size || !shp_size || *shx_size < kShpHeader)
        return std::nullopt;
    const std::string index = read_bytes(shx, kShpHeader, *shx_size - kShpHeader);
    InputFile in(shp);
    if (!in.open())
        return std::nullopt;
    // Records usually follow each other: a window over the .shp serves many.
    std::string window;
    std::uint64_t window_at = 0;
    const std::size_t records = index.size() / kShxRecord;
    for (std::size_t r = 0; r < records; ++r) {
        ShpRecordMismatch m;
        m.record = r + 1;
        m.offset = std::uint64_t {big_endian32(index, r * kShxRecord)} * 2;
        m.shx_length = std::uint64_t {big_endian32(index, r * kShxRecord + 4)} * 2;
        if (m.offset + kShpRecordHeader > *shp_size)
            return m;
        if (m.offset < window_at || m.offset + kShpRecordHeader > window_at + window.size()) {
            window_at = m.offset;
            window = in.read(window_at, kShpWindow);
            if (window.size() < kShpRecordHeader)
                return m;
        }
        const std::size_t at = static_cast<std::size_t>(m.offset - window_at);
        m.shp_number = big_endian32(window, at);
        m.shp_length = std::uint64_t {big_endian32(window, at + 4)} * 2;
        if (*m.shp_number != m.record || *m.shp_length != m.shx_length
            || m.offset + kShpRecordHeader + m.shx_length > *shp_size)
            return m;
    }
    return std::nullopt;
}

DbfRecordMarks read_dbf_record_marks(const fs::path &dbf, const DbfHeader &h)
{
    DbfRecordMarks marks;
    InputFile in(dbf);
    if (!in.open() || h.record_length == 0)
        return marks;
    // Whole records a block at a time: the first byte of each is its mark.
    const std::uint64_t per_block = std::max<std::uint64_t>(1, (1u << 20) / h.record_length);
    std::string block;
    for (std::uint64_t r = 0; r < h.record_count;) {
        const std::uint64_t n = std::min(per_block, h.record_count - r);
        block = in.read(h.header_length + r * h.record_length,
                        static_cast<std::size_t>(n * h.record_length));
        const auto got = static_cast<std::uint64_t>(block.size());
        if (got == 0)
            break;
        for (std::uint64_t i = 0; i * h.record_length < got; ++i) {
            const char mark = block[static_cast<std::size_t>(i * h.record_length)];
            if (mark == '*')
                ++marks.deleted;
            else if (mark != ' ' && !marks.first_bad)
                marks.first_bad = r + i + 1;
        }
        r += n;
    }
    return marks;
}

namespace {

// Whether `record` (record_length bytes, or fewer when the file ends) reads as
// a record: its mark blank or '*', its numbers and dates made of what they hold.
bool reads_right(std::string_view record, const DbfHeader &h)
{
    if (record.size() < h.record_length || (record[0] != ' ' && record[0] != '*'))
        return false;
    std::size_t at = 1;
    for (std::size_t f = 0; f < h.field_widths.size(); ++f) {
        const std::string_view value = record.substr(at, h.field_widths[f]);
        at += h.field_widths[f];
        const char type = h.field_types[f];
        const char *allowed = type == 'N' || type == 'F' ? " 0123456789+-.eE*"
            : type == 'D'                                ? " 0123456789"
                                                         : nullptr;
        if (allowed && value.find_first_not_of(allowed) != std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace

std::optional<DbfShift> find_dbf_shift(const fs::path &dbf, const DbfHeader &h)
{
    const std::uintmax_t end = h.records_end();
    // The end mark, when there is one, is taken to follow the last record.
    const std::string end_mark(1, kDbfEnd);
    const bool marked
        = h.file_size > h.header_length && read_bytes(dbf, h.file_size - 1, 1) == end_mark;
    const auto k = static_cast<std::int64_t>(h.file_size) - (marked ? 1 : 0)
        - static_cast<std::int64_t>(end);
    // A shift as large as the file is a record count no bytes back up.
    const auto size = static_cast<std::int64_t>(h.file_size);
    if (k == 0 || k > size || k < -size || h.record_count == 0 || h.record_length == 0)
        return std::nullopt;
    // Bytes after the end mark leave every record in place.
    if (k > 0 && read_bytes(dbf, end, 1) == end_mark)
        return std::nullopt;
    // The first shifted record comes after the last that reads wrong when
    // shifted, and no later than the first that reads wrong in place.
    InputFile in(dbf);
    if (!in.open())
        return std::nullopt;
    std::optional<std::uint64_t> first_wrong;
    std::uint64_t last_wrong_shifted = 0;
    for (std::uint64_t r = 1; r <= h.record_count; ++r) {
        const auto at = static_cast<std::int64_t>(h.header_length + (r - 1) * h.record_length);
        if (!first_wrong
            && !reads_right(in.read(static_cast<std::uint64_t>(at), h.record_length), h))
            first_wrong = r;
        const std::string moved = at + k < 0
            ? std::string()
            : in.read(static_cast<std::uint64_t>(at + k), h.record_length);
        // A shifted record that runs past the end: no one shift explains the file.
        if (at + k >= 0 && moved.size() < h.record_length)
            return std::nullopt;
        if (!reads_right(moved, h))
            last_wrong_shifted = r;
    }
    // The first record whose start moved lies from `lower` to `upper`; the
    // bytes were put in or cut out in the record before it.
    const std::uint64_t lower = last_wrong_shifted + 1;
    const std::uint64_t upper = first_wrong.value_or(h.record_count + 1);
    // Every record in place but bytes at the end: no record to name.
    if (lower > upper || lower > h.record_count)
        return std::nullopt;
    return DbfShift {std::max<std::uint64_t>(lower - 1, 1), std::max<std::uint64_t>(upper - 1, 1)};
}

std::string dbf_size_fault(const fs::path &dbf, const DbfHeader &h)
{
    const std::uintmax_t records_end = h.records_end();
    if (h.file_size < records_end)
        return "파일이 잘렸습니다 (" + std::to_string(h.file_size) + "바이트, 필요한 크기 "
            + std::to_string(records_end) + "바이트)";
    if (h.file_size == records_end)
        return {};
    if (h.file_size == records_end + 1
        && read_bytes(dbf, records_end, 1) == std::string(1, kDbfEnd))
        return {};
    return "크기(" + std::to_string(h.file_size) + "바이트)가 헤더의 행 "
        + std::to_string(h.record_count) + "개 × " + std::to_string(h.record_length)
        + "바이트와 맞지 않습니다 (끝 표시까지 " + std::to_string(records_end + 1)
        + "바이트여야 합니다)";
}

std::optional<std::uint64_t> read_shp_declared_length(const fs::path &shp)
{
    const std::string header = read_bytes(shp, 0, kShpHeader);
    if (header.size() < kShpHeader)
        return std::nullopt;
    return std::uint64_t {big_endian32(header, 24)} * 2;
}

std::optional<std::int32_t> read_shp_shape_type(const fs::path &shp)
{
    const std::string header = read_bytes(shp, 0, kShpHeader);
    if (header.size() < kShpHeader)
        return std::nullopt;
    return static_cast<std::int32_t>(little_endian(header, 32, 4));
}

std::optional<fs::path> existing_companion(const fs::path &shp, std::string_view ext)
{
    std::string upper(ext);
    for (char &c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const std::string &e : {std::string(ext), upper}) {
        fs::path p = shp;
        p.replace_extension(fs::path(e));
        if (input_is_file(p))
            return p;
    }
    return std::nullopt;
}

} // namespace vellaro
