// Writing a polygon shapefile record by record, as GDAL's driver lays it out.

#include "PolygonFileWriter.h"

#include "RingNesting.h"
#include "ShapefileFiles.h"
#include "ShapefileMessages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

namespace vellaro {

namespace {

using shapefile_messages::fail;
using shapefile_messages::named;

constexpr std::size_t kHeaderBytes = 100;
constexpr int kNullShape = 0;
constexpr int kPolygonShape = 5;
// Buffered bytes go to the stream once they reach 1 MiB, which saves a stream call for each small
// record.
constexpr std::size_t kFlushAt = std::size_t {1} << 20;

// A file written through a buffer of its own, from the start.
class OutFile
{
public:
    // The stream opens path_, not the moved-from argument, so path_ has to stay declared before
    // out_. An existing file is emptied.
    explicit OutFile(fs::path path)
        : path_(std::move(path))
        , out_(path_, std::ios::binary | std::ios::trunc)
    {
        if (!out_)
            fail(path_, named(path_) + "을(를) 만들 수 없습니다. 폴더의 권한을 확인하세요.");
    }

    void put(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const char *>(data);
        buf_.insert(buf_.end(), p, p + n);
        if (buf_.size() >= kFlushAt)
            flush();
    }
    void put(std::string_view s) { put(s.data(), s.size()); }

    void flush()
    {
        // Write errors surface here rather than in put(), so a full disk may be reported some
        // records after the one that hit it.
        out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        buf_.clear();
        check();
    }

    // Writes `bytes` over the file's start, after the rest is out.
    void finish(std::string_view head, std::size_t at = 0)
    {
        // The buffer has to go out before the seek, or its bytes would land on top of the start.
        flush();
        out_.seekp(static_cast<std::streamoff>(at));
        out_.write(head.data(), static_cast<std::streamsize>(head.size()));
        // Closing comes before the check because the stream's last bytes may fail only then.
        out_.close();
        check();
    }

private:
    void check() const
    {
        if (!out_)
            fail(path_,
                 named(path_) + "을(를) 쓸 수 없습니다. 폴더의 권한과 남은 공간을 확인하세요.");
    }

    fs::path path_;
    std::ofstream out_;
    std::vector<char> buf_;
};

// The files begun, removed unless the write got to its end.
class Begun
{
public:
    void add(fs::path p) { paths_.push_back(std::move(p)); }
    void done() { paths_.clear(); }
    // Runs on every way out; after done() the list is empty and nothing is removed.
    ~Begun()
    {
        for (const fs::path &p : paths_) {
            // The error_code overload keeps remove from throwing while another exception may be
            // unwinding.
            std::error_code ec;
            fs::remove(p, ec);
        }
    }
    Begun() = default;
    Begun(const Begun &) = delete;
    Begun &operator=(const Begun &) = delete;

private:
    std::vector<fs::path> paths_;
};

void put_le32(std::string &s, std::int32_t v)
{
    // Unsigned, so the shifts are well defined for negative values too.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

// The same value with its highest byte first, as the file code, lengths and record numbers need:
// 9994 gives 00 00 27 0A.
void put_be32(std::string &s, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 3; i >= 0; --i)
        s.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

void put_double(std::string &s, double d)
{
    std::uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    for (int i = 0; i < 8; ++i)
        s.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

// The .shp and .shx header: file code, length in 16-bit words, version,
// shape type and the box of every point written.
std::string main_header(std::size_t file_bytes, const Bounds &box)
{
    std::string h;
    put_be32(h, 9994);
    for (int i = 0; i < 5; ++i)
        put_be32(h, 0);
    put_be32(h, static_cast<std::int32_t>(file_bytes / 2));
    put_le32(h, 1000);
    put_le32(h, kPolygonShape);
    for (const double d : {box.minx, box.miny, box.maxx, box.maxy})
        put_double(h, d);
    for (int i = 0; i < 4; ++i)
        put_double(h, 0.0); // z and m ranges
    return h;
}

bool finite_points(const Rings &g)
{
    // NaN compares false with everything, so the box and the ring tests would give meaningless
    // results without this check ahead of them.
    const auto finite = [](double d) { return std::isfinite(d); };
    return std::all_of(g.x.begin(), g.x.end(), finite)
        && std::all_of(g.y.begin(), g.y.end(), finite);
}

// A field of the .dbf as its header declares it.
struct DbfField
{
    char type = 'C';
    std::size_t offset = 0; // in the record, after the deletion flag
    std::size_t width = 0;
    int decimals = 0;
};

std::vector<DbfField> dbf_fields(const std::string &header)
{
    std::vector<DbfField> fields;
    // Byte 0 of a record is the deletion flag, so widths 10 and 5 give offsets 1 and 11.
    std::size_t offset = 1;
    // Field descriptors are 32 bytes each, start after the 32-byte file header and end at a 0x0D
    // byte; a header cut short ends the loop as well.
    for (std::size_t at = 32; at + 32 <= header.size() && header[at] != '\x0d'; at += 32) {
        DbfField f;
        f.type = header[at + 11];
        // Read as unsigned, or a width above 127 would turn negative and then huge.
        f.width = static_cast<unsigned char>(header[at + 16]);
        f.decimals = static_cast<unsigned char>(header[at + 17]);
        f.offset = offset;
        offset += f.width;
        fields.push_back(f);
    }
    return fields;
}

// The character that fills a null value's whole width, so that it differs from a value such as 0.
char null_character(char type)
{
    switch (type) {
    case 'N':
    case 'F':
        return '*';
    case 'D':
        return '0';
    case 'L':
        return '?';
    default:
        return ' ';
    }
}

// Right-aligns `text` in the field; false when it does not fit.
bool put_right(char *record, const DbfField &f, std::string_view text)
{
    if (text.size() > f.width)
        return false;
    // Only the text is copied; the padding on its left is the blanks fill_record has put there.
    // "42" in a width of 5 gives three spaces and 42.
    std::memcpy(record + f.offset + (f.width - text.size()), text.data(), text.size());
    return true;
}

// One record of the .dbf, in `record` (already the record's length).
void fill_record(const fs::path &shp, const FeatureTable &table, std::size_t r, std::size_t k,
                 const WritePlan &plan, const std::vector<DbfField> &fields, std::string &record)
{
    // Clears the previous row's text and also sets the deletion flag to a blank, which marks the
    // record as live.
    std::fill(record.begin(), record.end(), ' ');
    char *rec = record.data();
    const std::size_t ncols = plan.fields.size();
    for (std::size_t c = 0; c < ncols; ++c) {
        const DbfField &f = fields[c];
        const ValueRef v = table.rows.at(r, c);
        if (std::holds_alternative<std::monostate>(v)) {
            std::memset(rec + f.offset, null_character(f.type), f.width);
            continue;
        }
        bool fits = true;
        switch (plan.fields[c].type) {
        case ColumnType::Integer: {
            // An integer column may hold a double, whose fraction is cut off by the cast.
            const std::int64_t i = std::holds_alternative<std::int64_t>(v)
                ? std::get<std::int64_t>(v)
                : static_cast<std::int64_t>(std::get<double>(v));
            // The longest 64-bit integer takes 20 characters with its sign, so the conversion
            // cannot run out of room.
            std::array<char, 32> buf {};
            const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), i);
            fits = put_right(rec, f, std::string_view(buf.data(), res.ptr - buf.data()));
            break;
        }
        case ColumnType::Real: {
            const double d = std::holds_alternative<double>(v)
                ? std::get<double>(v)
                : static_cast<double>(std::get<std::int64_t>(v));
            // The largest double has 309 digits before the point; if the decimals do not fit after
            // them, to_chars reports an error and the value counts as too wide. 2.5 with 3
            // decimals is written as 2.500.
            std::array<char, 400> buf {};
            const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), d,
                                           std::chars_format::fixed, f.decimals);
            fits = res.ec == std::errc()
                && put_right(rec, f, std::string_view(buf.data(), res.ptr - buf.data()));
            break;
        }
        case ColumnType::Text:
        case ColumnType::Date: { // no date column comes here (polygon_file_takes)
            // Encoded texts are indexed by k, the place in the written order, while the table's
            // own values go by r.
            std::string_view text = plan.encoded.at(k, c);
            // Text ends at its first NUL. Without one, find returns npos and substr keeps the
            // whole text.
            text = text.substr(0, text.find('\0'));
            fits = text.size() <= f.width;
            if (fits)
                std::memcpy(rec + f.offset, text.data(), text.size());
            break;
        }
        }
        if (!fits)
            fail(shp,
                 named(shp) + " " + std::to_string(r + 1) + "행 '" + table.columns[c]
                     + "' 열의 값이 .dbf 칸(" + std::to_string(f.width)
                     + "자)에 들어가지 않습니다.",
                 r + 1);
    }
}

} // namespace

// Decides whether write_polygon_file can do the job; that function does not check these conditions
// again.
bool polygon_file_takes(const FeatureTable &table, const std::vector<std::size_t> &rows,
                        const WritePlan &plan)
{
    // Without a field GDAL adds an FID column of its own.
    if (plan.fields.empty())
        return false;
    for (const FieldPlan &f : plan.fields) {
        if (f.type == ColumnType::Date)
            return false;
    }
    return std::all_of(rows.begin(), rows.end(), [&](std::size_t r) {
        const Shape &g = table.geoms[r];
        // A row without a geometry is fine, as it becomes a null shape.
        return !g || g.type() == GEOS_POLYGON || g.type() == GEOS_MULTIPOLYGON;
    });
}

namespace {

// The three files of a polygon shapefile, written side by side; those begun
// are removed unless all of them are finished.
struct PolygonFiles
{
    explicit PolygonFiles(const fs::path &shp)
        : shp_out(begin(shp, ".shp"))
        , shx_out(begin(shp, ".shx"))
        , dbf_out(begin(shp, ".dbf"))
    {
    }
    // `shp` with `extension`, noted as begun.
    fs::path begin(fs::path shp, const char *extension)
    {
        shp.replace_extension(extension);
        begun.add(shp);
        return shp;
    }

    Begun begun;
    OutFile shp_out;
    OutFile shx_out;
    OutFile dbf_out;
};

// Row `r`'s record of the .shp without its head, into `rec`: the rings `g`
// turned as a shapefile wants them. The file's box is widened to hold them
// (the first record sets it, to nothing for a null shape).
void shape_record(const fs::path &shp, std::size_t r, Rings &g, bool first, std::string &rec,
                  Bounds &box)
{
    rec.clear();
    if (g.x.empty()) {
        put_le32(rec, kNullShape);
        if (first)
            box = Bounds {};
        return;
    }
    if (!finite_points(g))
        fail(shp,
             named(shp) + "에 " + std::to_string(r + 1)
                 + "행을 쓸 수 없습니다 (a coordinate is not a finite number).",
             r + 1);
    rewind(g);
    const auto [xmin, xmax] = std::minmax_element(g.x.begin(), g.x.end());
    const auto [ymin, ymax] = std::minmax_element(g.y.begin(), g.y.end());
    put_le32(rec, kPolygonShape);
    for (const double d : {*xmin, *ymin, *xmax, *ymax})
        put_double(rec, d);
    put_le32(rec, g.parts());
    put_le32(rec, static_cast<std::int32_t>(g.x.size()));
    for (const int s : g.start)
        put_le32(rec, s);
    for (std::size_t i = 0; i < g.x.size(); ++i) {
        put_double(rec, g.x[i]);
        put_double(rec, g.y[i]);
    }
    if (first)
        box = Bounds {g.x[0], g.y[0], g.x[0], g.y[0]};
    merge_bounds(box, Bounds {*xmin, *ymin, *xmax, *ymax});
}

// The record's head in the .shp and its entry in the .shx, for the record
// numbered `number` (from 1) of `size` bytes at `offset`.
void put_record_head(PolygonFiles &files, std::size_t number, std::size_t offset, std::size_t size)
{
    std::string head;
    put_be32(head, static_cast<std::int32_t>(number));
    put_be32(head, static_cast<std::int32_t>(size / 2));
    files.shp_out.put(head);
    std::string index;
    put_be32(index, static_cast<std::int32_t>(offset / 2));
    put_be32(index, static_cast<std::int32_t>(size / 2));
    files.shx_out.put(index);
}

} // namespace

void write_polygon_file(const fs::path &shp, const FeatureTable &table,
                        const std::vector<std::size_t> &rows, const WritePlan &plan,
                        const EmptyLayerFiles &layer, const RowHook &between_rows)
{
    const std::vector<DbfField> fields = dbf_fields(layer.dbf_header);
    if (fields.size() != plan.fields.size())
        fail(shp,
             named(shp) + "의 .dbf 머리를 읽을 수 없습니다 (GDAL made "
                 + std::to_string(fields.size()) + " fields).");
    std::size_t record_length = 1;
    for (const DbfField &f : fields)
        record_length += f.width;

    PolygonFiles files(shp);
    const std::string blank_header(kHeaderBytes, '\0');
    files.shp_out.put(blank_header);
    files.shx_out.put(blank_header);
    files.dbf_out.put(layer.dbf_header);

    std::size_t file_bytes = kHeaderBytes;
    Bounds box; // of every point of the file
    Rings g;
    std::string rec;
    std::string record(record_length, ' ');
    for (std::size_t k = 0; k < rows.size(); ++k) {
        call_row_hook(between_rows, k, rows.size());
        const std::size_t r = rows[k];
        collect_rings(table.geoms[r], g);
        shape_record(shp, r, g, k == 0, rec, box);
        if (file_bytes + 8 + rec.size() > std::numeric_limits<std::uint32_t>::max())
            fail(shp, named(shp) + "이(가) 셰이프파일 한 개가 담을 수 있는 크기(4 GB)를 넘습니다.",
                 r + 1);
        put_record_head(files, k + 1, file_bytes, rec.size());
        files.shp_out.put(rec);
        file_bytes += 8 + rec.size();
        fill_record(shp, table, r, k, plan, fields, record);
        files.dbf_out.put(record);
    }
    files.dbf_out.put("\x1a", 1);

    files.shp_out.finish(main_header(file_bytes, box));
    files.shx_out.finish(main_header(kHeaderBytes + 8 * rows.size(), box));
    std::string count;
    put_le32(count, static_cast<std::int32_t>(rows.size()));
    files.dbf_out.finish(count, 4);

    if (layer.prj) {
        fs::path prj = shp;
        prj.replace_extension(".prj");
        files.begun.add(prj);
        OutFile prj_out(prj);
        prj_out.finish(*layer.prj);
    }
    files.begun.done();
}

} // namespace vellaro
