// Reading a shapefile into a FeatureTable, in steps: open the layer and check
// its files, read the schema and the reference system, then read row by row.

#include "CoordinateCheck.h"
#include "FeatureTable.h"
#include "GdalHandles.h"
#include "GdalMessages.h"
#include "InputFile.h"
#include "OgrGeos.h"
#include "OrderedChunks.h"
#include "RingNesting.h"
#include "ShapefileFiles.h"
#include "ShapefileMessages.h"

#include <cpl_conv.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace vellaro {

namespace {

using shapefile_messages::fail;
using shapefile_messages::named;

ColumnType column_type_of(OGRFieldType t)
{
    switch (t) {
    case OFTInteger:
    case OFTInteger64:
        return ColumnType::Integer;
    case OFTReal:
        return ColumnType::Real;
    case OFTDate:
    case OFTDateTime:
        return ColumnType::Date;
    default:
        return ColumnType::Text;
    }
}

std::string date_text(OGRFeatureH f, int field, OGRFieldType type)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, tz = 0;
    float s = 0;
    OGR_F_GetFieldAsDateTimeEx(f, field, &y, &mo, &d, &h, &mi, &s, &tz);
    char buf[64];
    if (type == OFTDate)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
    else if (type == OFTTime)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, static_cast<int>(s));
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi,
                      static_cast<int>(s));
    return buf;
}

// ---- Step 1: open the layer and check that its files agree ----------------

struct OpenLayer
{
    GdalDataset ds;
    OGRLayerH layer = nullptr;
};

OpenLayer open_layer(const fs::path &shp, GdalMessages &messages)
{
    std::error_code ec;
    if (fs::is_directory(shp, ec))
        fail(shp, named(shp) + "은(는) 셰이프파일이 아니라 폴더입니다.");
    if (has_zip_extension(path_to_utf8(shp.filename())) && zip_shapefiles(shp).empty())
        fail(shp,
             named(shp) + "에 셰이프파일(.shp)이 없습니다. 받은 zip 파일이 맞는지 확인하세요.");
    // An empty ENCODING keeps GDAL from recoding: we get the file's bytes and
    // decode them ourselves in the chosen encoding, strictly.
    const ZipNamesScope zip_names(shp);
    const std::string path = gdal_path(shp);
    const char *const drivers[] = {"ESRI Shapefile", nullptr};
    const char *const open_options[] = {"ENCODING=", nullptr};
    OpenLayer out;
    out.ds.reset(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, open_options,
                            nullptr));
    if (!out.ds)
        fail(shp,
             named(shp) + "을(를) 셰이프파일로 열 수 없습니다. 파일이 없거나 손상되었습니다 ("
                 + messages.text("not a readable shapefile") + ").");
    if (GDALDatasetGetLayerCount(out.ds.get()) < 1)
        fail(shp, named(shp) + "에 레이어가 없습니다. 파일이 손상되었습니다.");
    out.layer = GDALDatasetGetLayer(out.ds.get(), 0);
    return out;
}

// GDAL reads as many rows as the .shx lists and takes a missing or unreadable
// .dbf as "no attributes" without a word; both would lose parcels or labels.
// Gives the .shx's index, whose record count the .shp agrees with.
ShxIndex check_shapes(const fs::path &shp, bool first_row_only)
{
    const std::string damaged = " 파일이 손상되었습니다. 원본 자료를 다시 받아 보세요.";
    // Patches of 3D models (buildings, terrain) are sound files, but no parcel outlines.
    if (read_shp_shape_type(shp) == kShpMultiPatch)
        fail(shp,
             named(shp)
                 + "의 도형 종류는 멀티패치(MultiPatch, 3차원 면 조각)로, 이 프로그램이 "
                   "변환하는 종류가 아닙니다. 필지 경계가 담긴 폴리곤(Polygon) 셰이프파일을 "
                   "고르세요.");
    const std::optional<fs::path> shx = existing_companion(shp, ".shx");
    const std::optional<ShxIndex> index = shx ? read_shx_index(*shx) : std::nullopt;
    if (!index)
        fail(shp, named(shp) + "의 색인 파일(.shx)이 없거나 읽을 수 없습니다." + damaged);
    const std::optional<std::uintmax_t> shp_length = input_file_size(shp);
    const std::uintmax_t shp_size = shp_length.value_or(0);
    const std::optional<std::uint64_t> declared = read_shp_declared_length(shp);
    if (!shp_length || !declared || shp_size < index->last_record_end
        || *declared > index->last_record_end)
        fail(shp,
             named(shp) + "의 .shp와 .shx가 맞지 않습니다 (.shx의 도형 "
                 + std::to_string(index->record_count) + "개는 .shp의 "
                 + std::to_string(index->last_record_end) + "바이트까지, .shp는 "
                 + std::to_string(declared.value_or(0)) + "바이트)." + damaged);

    // GDAL finds each shape through the .shx: an entry that points at the
    // wrong place gives another shape, a piece of one or none at all. A look
    // at the first row leaves the walk over the whole .shp to the real read.
    if (const auto bad = first_row_only ? std::nullopt : first_misaligned_record(shp, *shx)) {
        const std::string found = bad->shp_number
            ? "번호 " + std::to_string(*bad->shp_number) + ", 길이 "
                + std::to_string(*bad->shp_length) + "바이트인 도형이 있습니다"
            : "도형이 없습니다 (.shp는 " + std::to_string(shp_size) + "바이트)";
        fail(shp,
             named(shp) + "의 .shp와 .shx가 " + std::to_string(bad->record)
                 + "번째 도형부터 맞지 않습니다 (.shx가 가리키는 " + std::to_string(bad->offset)
                 + "바이트 위치에 번호 " + std::to_string(bad->record) + ", 길이 "
                 + std::to_string(bad->shx_length) + "바이트인 도형 대신 " + found + ")." + damaged,
             static_cast<std::size_t>(bad->record));
    }

    return *index;
}

// The .dbf of `shp`, checked: its header, its record count against the
// .shx's, its size and (unless only the first row is read) every record's
// deletion mark, since a byte put in or cut out shifts every later value.
DbfRecordMarks check_dbf(const fs::path &shp, OGRLayerH layer, std::uint64_t shapes,
                         bool first_row_only)
{
    const std::string damaged = " 파일이 손상되었습니다. 원본 자료를 다시 받아 보세요.";
    const std::optional<fs::path> dbf = existing_companion(shp, ".dbf");
    if (!dbf)
        fail(shp,
             named(shp)
                 + "의 속성 파일(.dbf)이 없습니다. 같은 이름의 .dbf 파일을 .shp 옆에 "
                   "두세요.");
    const std::optional<DbfHeader> header = read_dbf_header(*dbf);
    if (!header)
        fail(shp, named(shp) + "의 속성 파일(.dbf)을 읽을 수 없습니다." + damaged);
    const auto gdal_fields
        = static_cast<std::size_t>(OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer)));
    if (const std::string fault = dbf_header_fault(*header, gdal_fields); !fault.empty())
        fail(shp, named(shp) + "의 속성 파일(.dbf)이 손상되었습니다: " + fault + "." + damaged);
    // A file too short for the records it declares is cut, whatever the .shp says.
    const std::string size_fault = dbf_size_fault(*dbf, *header);
    if (header->record_count != shapes && header->file_size >= header->records_end())
        fail(shp,
             named(shp) + "의 도형 수와 속성 행 수가 다릅니다 (.shp/.shx " + std::to_string(shapes)
                 + "개, .dbf " + std::to_string(header->record_count) + "개)." + damaged);
    const DbfRecordMarks marks = first_row_only && size_fault.empty()
        ? DbfRecordMarks {}
        : read_dbf_record_marks(*dbf, *header);
    if (size_fault.empty() && !marks.first_bad)
        return marks;
    std::string why = size_fault;
    std::uint64_t row = marks.first_bad.value_or(0);
    const std::optional<DbfShift> shift
        = size_fault.empty() ? std::nullopt : find_dbf_shift(*dbf, *header);
    if (shift) {
        row = shift->from;
        why += "; " + std::to_string(shift->from) + "번째"
            + (shift->to > shift->from ? "에서 " + std::to_string(shift->to) + "번째 사이의 한"
                                       : "")
            + " 행부터 값이 밀려 읽힙니다";
    } else if (marks.first_bad) {
        why += (why.empty() ? "" : "; ") + std::to_string(*marks.first_bad)
            + "번째 행의 삭제 표시가 공백도 '*'도 아니어서 그 행부터 값이 밀려 읽힙니다";
    }
    fail(shp, named(shp) + "의 속성 파일(.dbf)이 손상되었습니다: " + why + "." + damaged,
         static_cast<std::size_t>(row));
}

// Every record became a row, except those the .dbf marks deleted (GDAL skips
// them, as every reader of dBASE files does).
void check_rows_read(const fs::path &shp, std::uint64_t records, std::uint64_t deleted,
                     std::size_t rows)
{
    if (rows == records || rows + deleted == records)
        return;
    fail(shp,
         named(shp) + "에서 " + std::to_string(records) + "개 중 " + std::to_string(rows)
             + "개 행만 읽혔습니다. 파일이 손상되었습니다. 원본 자료를 다시 받아 보세요.");
}

// ---- Step 2: the schema ------------------------------------------------------

// One attribute column of the file as the reader sees it.
struct SourceField
{
    int index = 0;
    OGRFieldType type = OFTString;
    bool keep = false;
    std::string name;
};

// The column names decoded in `enc`; throws ShapefileTextError.
std::vector<SourceField> read_schema(const fs::path &shp, OGRFeatureDefnH defn, Encoding enc,
                                     const ReadOptions &opts)
{
    const int field_count = OGR_FD_GetFieldCount(defn);
    std::vector<SourceField> fields;
    fields.reserve(static_cast<std::size_t>(field_count));
    for (int i = 0; i < field_count; ++i) {
        OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, i);
        SourceField f;
        f.index = i;
        f.type = OGR_Fld_GetType(fd);
        std::size_t bad = 0;
        if (!try_decode(OGR_Fld_GetNameRef(fd), enc, f.name, bad))
            throw ShapefileTextError(ShapefileTextError::Direction::Read, shp, 0,
                                     std::to_string(i + 1) + "번째", enc, bad);
        f.keep = f.name != "geometry";
        if (f.keep && opts.keep_columns)
            f.keep = std::find(opts.keep_columns->begin(), opts.keep_columns->end(), f.name)
                != opts.keep_columns->end();
        fields.push_back(std::move(f));
    }
    return fields;
}

// ---- Step 3: the reference system -------------------------------------------

// Sets table.crs and gives the limits of its coordinates. A .prj that exists
// but cannot be read fails, unless the user chose the system.
CoordinateLimits read_crs(const fs::path &shp, OGRLayerH layer, const ReadOptions &opts,
                          FeatureTable &table, GdalMessages &messages)
{
    messages.clear();
    OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer);
    if (opts.crs) {
        // GDAL's complaints about the .prj are beside the point then.
        messages.clear();
        table.crs = *opts.crs;
        return coordinate_limits(*opts.crs);
    }
    if (!srs) {
        if (existing_companion(shp, ".prj"))
            fail(shp,
                 named(shp)
                     + "의 좌표계 파일(.prj)을 읽을 수 없습니다. .prj 파일을 고치거나 "
                       "좌표계를 직접 선택하세요 ("
                     + messages.text("unrecognised definition") + ").");
        return coordinate_limits(nullptr);
    }
    char *wkt = nullptr;
    const char *const wkt_options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    if (OSRExportToWktEx(srs, &wkt, wkt_options) == OGRERR_NONE && wkt && *wkt)
        table.crs = std::string(wkt);
    CPLFree(wkt);
    if (!table.crs)
        fail(shp,
             named(shp) + "의 좌표계를 표현할 수 없습니다. 좌표계를 직접 선택하세요 ("
                 + messages.text("unknown") + ").");
    return coordinate_limits(srs);
}

// ---- Step 4: rows ----------------------------------------------------------

// Reads the rows of one open layer into a table whose columns are set.
class RowReader
{
public:
    // The text that is not UTF-8 in a read that may not switch (the
    // reading of one piece of a file on several threads).
    struct NotUtf8
    {
    };

    RowReader(const fs::path &shp, std::vector<SourceField> fields, Encoding enc, bool auto_choice,
              CoordinateLimits limits, const GeosContext &ctx, bool may_switch = true)
        : shp_(shp)
        , fields_(std::move(fields))
        , enc_(enc)
        , utf8_on_trial_(auto_choice && enc == Encoding::Utf8)
        , may_switch_(may_switch)
        , check_(std::move(limits))
        , ctx_(ctx)
    {
    }

    // Reads one feature into the table (row number `row_no`, from 1).
    void read_row(OGRFeatureH f, std::size_t row_no, FeatureTable &table, ReadReport &report)
    {
        row_.clear();
        for (const SourceField &sf : fields_) {
            Value v;
            if (OGR_F_IsFieldSetAndNotNull(f, sf.index))
                v = read_value(f, sf, row_no, table);
            if (sf.keep)
                row_.push_back(std::move(v));
        }
        table.rows.push_back(row_);
        table.geoms.push_back(read_geometry(f, row_no, report));
    }

    Encoding encoding() const { return enc_; }

private:
    Value read_value(OGRFeatureH f, const SourceField &sf, std::size_t row_no, FeatureTable &table)
    {
        switch (sf.type) {
        case OFTInteger:
        case OFTInteger64:
            return static_cast<std::int64_t>(OGR_F_GetFieldAsInteger64(f, sf.index));
        case OFTReal:
            return OGR_F_GetFieldAsDouble(f, sf.index);
        case OFTDate:
        case OFTDateTime:
        case OFTTime:
            return date_text(f, sf.index, sf.type);
        default:
            break;
        }
        const char *raw = OGR_F_GetFieldAsString(f, sf.index);
        if (!sf.keep && is_ascii(raw))
            return {};
        std::string text;
        std::size_t bad = 0;
        if (!try_decode(raw, enc_, text, bad)) {
            if (!utf8_on_trial_)
                throw ShapefileTextError(ShapefileTextError::Direction::Read, shp_, row_no, sf.name,
                                         enc_, bad);
            if (!may_switch_)
                throw NotUtf8 {};
            switch_to_cp949(table, row_no);
            if (!try_decode(raw, enc_, text, bad))
                throw ShapefileTextError(ShapefileTextError::Direction::Read, shp_, row_no, sf.name,
                                         enc_, bad);
        } else if (utf8_on_trial_ && may_switch_ && !sf.keep && !dropped_cp949_fault_) {
            // A column that is not kept cannot be decoded again later: note
            // now whether it would also read as cp949.
            std::string unused;
            if (!try_decode(raw, Encoding::Cp949, unused, bad))
                dropped_cp949_fault_ = DroppedFault {row_no, sf.name, bad};
        }
        if (!sf.keep)
            return {};
        return text;
    }

    // "Auto" found text that is not UTF-8: the whole file is cp949. Text
    // kept so far was valid UTF-8, so it still holds the file's bytes.
    void switch_to_cp949(FeatureTable &table, std::size_t row_no)
    {
        enc_ = Encoding::Cp949;
        utf8_on_trial_ = false;
        if (dropped_cp949_fault_)
            throw ShapefileTextError(ShapefileTextError::Direction::Read, shp_,
                                     dropped_cp949_fault_->row, dropped_cp949_fault_->column, enc_,
                                     dropped_cp949_fault_->byte);
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            for (std::size_t c = 0; c < table.rows.width(); ++c) {
                if (const auto text = redecoded(table.rows.at(r, c), r + 1, table.columns[c]))
                    table.rows.set(r, c, *text);
            }
        }
        for (std::size_t c = 0; c < row_.size(); ++c) {
            if (auto text = redecoded(view_of(row_[c]), row_no, table.columns[c]))
                row_[c] = std::move(*text);
        }
    }

    // A kept text that is not ASCII, read again in the encoding now chosen.
    std::optional<std::string> redecoded(ValueRef v, std::size_t row_no,
                                         const std::string &column) const
    {
        const auto *s = std::get_if<std::string_view>(&v);
        if (!s || is_ascii(*s))
            return std::nullopt;
        std::string text;
        std::size_t bad = 0;
        if (!try_decode(*s, enc_, text, bad))
            throw ShapefileTextError(ShapefileTextError::Direction::Read, shp_, row_no, column,
                                     enc_, bad);
        return text;
    }

    Shape read_geometry(OGRFeatureH f, std::size_t row_no, ReadReport &report)
    {
        Shape out;
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        if (!g || OGR_G_IsEmpty(g)) {
            ++report.rows_without_geometry;
            if (!g)
                return out;
        } else if (const auto fault = check_.fault(g)) {
            fail(shp_,
                 named(shp_) + " " + std::to_string(row_no) + "행: " + *fault
                     + ". 원본 자료와 좌표계 선택을 확인하세요.",
                 row_no);
        }
        try {
            out = shape_from_ogr(ctx_, g, scratch_, builder_, &report.rings_closed);
            // GEOS's repair would take rings without area away with their row.
            if (auto kept = without_flat_rings(out, report.rings_without_area))
                out = std::move(*kept);
            // GDAL takes rings by their turn first; some tools write them the other way.
            if (auto nested = nested_again(out, report.rings_turned))
                out = std::move(*nested);
        } catch (const GeosError &e) {
            fail(shp_,
                 named(shp_) + " " + std::to_string(row_no)
                     + "행의 도형을 읽을 수 없습니다. 파일이 손상되었을 수 있습니다 (" + e.what()
                     + ").",
                 row_no);
        }
        return out;
    }

    struct DroppedFault
    {
        std::size_t row = 0;
        std::string column;
        std::size_t byte = 0;
    };

    const fs::path &shp_;
    std::vector<SourceField> fields_;
    Encoding enc_;
    bool utf8_on_trial_;
    bool may_switch_;
    std::vector<Value> row_; // the row being read
    std::optional<DroppedFault> dropped_cp949_fault_;
    CoordinateCheck check_;
    const GeosContext &ctx_;
    std::vector<double> scratch_;
    ShapeBuilder builder_;
};

// A layer of points or lines holds no parcel outline: its map would be empty.
void check_polygon_layer(const fs::path &shp, OGRFeatureDefnH defn)
{
    const char *kind = nullptr;
    switch (wkbFlatten(OGR_FD_GetGeomType(defn))) {
    case wkbPoint:
    case wkbMultiPoint:
        kind = "점(Point)";
        break;
    case wkbLineString:
    case wkbMultiLineString:
        kind = "선(PolyLine)";
        break;
    default:
        return;
    }
    fail(shp,
         named(shp) + "은(는) " + kind
             + " 셰이프파일이라 변환하지 않습니다. 지도에는 필지 경계(폴리곤, Polygon) "
               "셰이프파일만 쓸 수 있습니다. 연속지적도처럼 필지 경계가 담긴 파일을 고르세요.");
}

// The schema in the chosen encoding; "Auto" gives cp949 as soon as a column
// name is not UTF-8.
std::vector<SourceField> read_schema_in(const fs::path &shp, OGRFeatureDefnH defn,
                                        const ReadOptions &opts, Encoding &enc)
{
    enc = opts.encoding.value_or(Encoding::Utf8);
    if (opts.encoding)
        return read_schema(shp, defn, enc, opts);
    try {
        return read_schema(shp, defn, enc, opts);
    } catch (const ShapefileTextError &) {
        enc = Encoding::Cp949;
        return read_schema(shp, defn, enc, opts);
    }
}

// A column the run is to take that the file lacks: its map would silently
// lose what the column holds.
void check_required_columns(const fs::path &shp, const std::vector<SourceField> &fields,
                            const std::vector<std::string> &required)
{
    for (const std::string &column : required) {
        if (std::any_of(fields.begin(), fields.end(),
                        [&](const SourceField &f) { return f.name == column; }))
            continue;
        std::string listed;
        for (const SourceField &f : fields)
            listed += (listed.empty() ? "" : ", ") + f.name;
        fail(shp,
             named(shp) + "에 '" + column + "' 컬럼이 없습니다 (이 파일의 컬럼: "
                 + (listed.empty() ? "없음" : listed) + "). 이 파일에 있는 컬럼을 고르세요.");
    }
}

std::vector<SourceField> read_schema_for(const fs::path &shp, OGRFeatureDefnH defn,
                                         const ReadOptions &opts, Encoding &enc)
{
    if (opts.polygons_only)
        check_polygon_layer(shp, defn);
    std::vector<SourceField> fields = read_schema_in(shp, defn, opts, enc);
    check_required_columns(shp, fields, opts.required_columns);
    return fields;
}

void read_rows(const fs::path &shp, OGRLayerH layer, const ReadOptions &opts, RowReader &reader,
               FeatureTable &table, ReadReport &report, GdalMessages &messages)
{
    const GIntBig expected = opts.first_row_only ? 1 : OGR_L_GetFeatureCount(layer, FALSE);
    if (expected > 0) {
        table.rows.reserve(static_cast<std::size_t>(expected));
        table.geoms.reserve(static_cast<std::size_t>(expected));
    }
    OGR_L_ResetReading(layer);
    const auto total = static_cast<std::size_t>(std::max<GIntBig>(expected, 0));
    for (std::size_t row_no = 1;; ++row_no) {
        call_row_hook(opts.between_rows, row_no - 1, total);
        messages.clear();
        OgrFeature feature(OGR_L_GetNextFeature(layer));
        // A damaged file shows as GDAL failures while reading, sometimes
        // with a feature handed out all the same.
        if (messages.has_failure())
            fail(shp,
                 named(shp) + " " + std::to_string(row_no)
                     + "행을 읽을 수 없습니다. 파일이 손상되었을 수 있습니다 (" + messages.first()
                     + ").",
                 row_no);
        if (!feature)
            break;
        reader.read_row(feature.get(), row_no, table, report);
        if (opts.first_row_only)
            break;
    }
}

// Records a thread reads at a time when a file is read on several threads.
constexpr std::size_t kRowsPerPiece = 8192;

// Rows [begin, end) of one piece of a file, as read_row gives them.
struct Piece
{
    FeatureTable table;
    ReadReport report;
};

// One thread's own handle on the file, reading piece after piece.
class PieceReader
{
public:
    PieceReader(const fs::path &shp, const FeatureTable &shape_of_table,
                const std::vector<SourceField> &fields, Encoding enc, bool auto_choice,
                const CoordinateLimits &limits, std::uint64_t records)
        : shp_(shp)
        , open_(open_layer(shp, messages_))
        , columns_(shape_of_table.columns)
        , reader_(shp, fields, enc, auto_choice, limits, geos_, false)
        , records_(records)
    {
    }

    Piece read(std::size_t piece)
    {
        Piece out;
        out.table.columns = columns_;
        const std::uint64_t begin = piece * kRowsPerPiece;
        const std::uint64_t end = std::min<std::uint64_t>(records_, begin + kRowsPerPiece);
        out.table.rows.reserve(end - begin);
        out.table.geoms.reserve(end - begin);
        messages_.clear();
        OGR_L_SetNextByIndex(open_.layer, static_cast<GIntBig>(begin));
        for (std::uint64_t fid = begin; fid < end; ++fid) {
            const std::size_t row_no = fid + 1;
            messages_.clear();
            OgrFeature feature(OGR_L_GetNextFeature(open_.layer));
            if (messages_.has_failure())
                fail(shp_,
                     named(shp_) + " " + std::to_string(row_no)
                         + "행을 읽을 수 없습니다. 파일이 손상되었을 수 있습니다 ("
                         + messages_.first() + ").",
                     row_no);
            if (!feature)
                break; // the count of rows read tells
            reader_.read_row(feature.get(), row_no, out.table, out.report);
        }
        return out;
    }

private:
    const fs::path &shp_;
    GdalMessages messages_; // this thread's
    GeosContext geos_; // this thread's, let go before the thread ends
    OpenLayer open_;
    std::vector<std::string> columns_;
    RowReader reader_;
    std::uint64_t records_;
};

// Whether a file is worth reading on several threads, and can be: without
// deleted records every record is the row of the same number.
bool read_in_pieces(const ReadOptions &opts, std::uint64_t records, std::uint64_t deleted)
{
    return !opts.first_row_only && worker_count(opts.threads) > 1 && records >= 2 * kRowsPerPiece
        && deleted == 0;
}

// Reads every row on opts.threads threads into `table` (whose columns are
// set). False when an "Auto" read in UTF-8 meets text that is not UTF-8:
// the file is then read again as cp949, as reading it row by row would
// settle it.
bool read_rows_in_pieces(const fs::path &shp, const ReadOptions &opts,
                         const std::vector<SourceField> &fields, Encoding enc, bool auto_choice,
                         const CoordinateLimits &limits, std::uint64_t records, FeatureTable &table,
                         ReadReport &report)
{
    const std::size_t pieces = (records + kRowsPerPiece - 1) / kRowsPerPiece;
    table.rows.clear();
    table.geoms.clear();
    table.rows.reserve(records);
    table.geoms.reserve(records);
    report.rows_without_geometry = 0;
    report.rings_closed = 0;
    report.rings_turned = 0;
    report.rings_without_area = 0;
    if (opts.between_rows)
        opts.between_rows(0, records);
    try {
        run_ordered_chunks<Piece>(
            pieces, worker_count(opts.threads),
            [&] {
                auto own = std::make_shared<PieceReader>(shp, table, fields, enc, auto_choice,
                                                         limits, records);
                return [own](std::size_t piece) { return own->read(piece); };
            },
            [&](Piece &piece, std::size_t) {
                table.rows.append(std::move(piece.table.rows));
                std::move(piece.table.geoms.begin(), piece.table.geoms.end(),
                          std::back_inserter(table.geoms));
                report.rows_without_geometry += piece.report.rows_without_geometry;
                report.rings_closed += piece.report.rings_closed;
                report.rings_turned += piece.report.rings_turned;
                report.rings_without_area += piece.report.rings_without_area;
                if (opts.between_rows)
                    opts.between_rows(table.rows.size(), records);
            });
    } catch (const RowReader::NotUtf8 &) {
        return false;
    }
    return true;
}

} // namespace

FeatureTable read_shapefile(const fs::path &shp, const ReadOptions &opts, const GeosContext &ctx,
                            ReadReport *report)
{
    ensure_gdal_registered();
    GdalMessages messages;
    const OpenLayer open = open_layer(shp, messages);
    const std::uint64_t records = check_shapes(shp, opts.first_row_only).record_count;
    const std::uint64_t deleted = check_dbf(shp, open.layer, records, opts.first_row_only).deleted;
    // A look at the columns of a file without rows still sees them.
    if (!opts.first_row_only && records == deleted)
        fail(shp,
             named(shp) + "에는 행이 없습니다 ("
                 + (records == 0 ? std::string("도형과 속성 행이 0개")
                                 : "행 " + std::to_string(records) + "개가 모두 삭제 표시됨")
                 + "). 지도로 만들 것이 없으니 자료가 담긴 셰이프파일을 고르세요.");

    FeatureTable table;
    Encoding enc = Encoding::Utf8;
    std::vector<SourceField> fields
        = read_schema_for(shp, OGR_L_GetLayerDefn(open.layer), opts, enc);
    for (const SourceField &f : fields) {
        if (f.keep) {
            table.columns.push_back(f.name);
            table.column_types.push_back(column_type_of(f.type));
        }
    }
    CoordinateLimits limits = read_crs(shp, open.layer, opts, table, messages);

    ReadReport local;
    ReadReport &out = report ? *report : local;
    out = ReadReport {};
    if (read_in_pieces(opts, records, deleted)) {
        if (!read_rows_in_pieces(shp, opts, fields, enc, !opts.encoding, limits, records, table,
                                 out)) {
            enc = Encoding::Cp949;
            read_rows_in_pieces(shp, opts, fields, enc, false, limits, records, table, out);
        }
        check_rows_read(shp, records, deleted, table.row_count());
        out.encoding = enc;
        return table;
    }
    RowReader reader(shp, std::move(fields), enc, !opts.encoding, std::move(limits), ctx);
    read_rows(shp, open.layer, opts, reader, table, out, messages);
    if (!opts.first_row_only)
        check_rows_read(shp, records, deleted, table.row_count());
    out.encoding = reader.encoding();
    return table;
}

} // namespace vellaro
