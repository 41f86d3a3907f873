// Writing rows of a FeatureTable as a shapefile, in steps: plan the fields,
// create the layer, write the rows, copy the files out.

#include "ShapefileWriter.h"

#include "GdalHandles.h"
#include "GdalMessages.h"
#include "NumberFormat.h"
#include "OgrGeos.h"
#include "PolygonFileWriter.h"
#include "ShapefileFiles.h"
#include "ShapefileMessages.h"
#include "TextFile.h"
#include "Unicode.h"

#include <cpl_vsi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <thread>

namespace vellaro {

namespace {

using shapefile_messages::fail;
using shapefile_messages::named;

// A folder of GDAL's in-memory file system, removed with its files at the end.
class MemoryFolder
{
public:
    MemoryFolder()
    {
        // The counter is shared by the whole process and each folder takes its own number, so two
        // folders made by one thread, such as on successive writes, never get the same path.
        static std::atomic<unsigned long> counter {0};
        std::ostringstream name;
        name << "/vsimem/vellaro_shapefile_" << std::this_thread::get_id() << "_"
             << counter.fetch_add(1);
        path_ = name.str();
    }
    // This also runs when an exception unwinds through the owner, so a failed write leaves no
    // files behind in memory. A pointer from VSIGetMemFileBuffer is dead after this.
    ~MemoryFolder() { VSIRmdirRecursive(path_.c_str()); }
    MemoryFolder(const MemoryFolder &) = delete;
    MemoryFolder &operator=(const MemoryFolder &) = delete;

    const std::string &path() const { return path_; }

    // Writes the in-memory file `name` to `target`; a file GDAL did not
    // write is an error only when `required`.
    void copy_out(const std::string &name, const fs::path &target, bool required) const
    {
        vsi_l_offset size = 0;
        // FALSE leaves the buffer with the in-memory file system: it must not be freed here, and
        // it is valid only while the file exists.
        GByte *data = VSIGetMemFileBuffer(name.c_str(), &size, FALSE);
        if (!data) {
            if (required)
                fail(target, named(target) + "을(를) 만들지 못했습니다 (GDAL did not write it).");
            return;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
        // Closing before the test flushes buffered bytes, so a disk that fills up at the last
        // moment still shows in the stream state. A failed open ends in the same test.
        out.close();
        if (!out)
            fail(target,
                 named(target)
                     + "을(를) 쓸 수 없습니다. 폴더의 권한과 남은 공간을 "
                       "확인하세요.");
    }

    // The bytes of the in-memory file `name`; none when GDAL did not write it.
    std::optional<std::string> bytes(const std::string &name) const
    {
        vsi_l_offset size = 0;
        const GByte *data = VSIGetMemFileBuffer(name.c_str(), &size, FALSE);
        if (!data)
            return std::nullopt;
        // The copy lets the bytes outlive the folder, which empty_layer_files needs because its
        // folder is gone when it returns.
        return std::string(reinterpret_cast<const char *>(data), static_cast<std::size_t>(size));
    }

private:
    std::string path_;
};

// The index (in characters, from 0) of the first character of `utf8` that
// `enc` cannot hold.
std::size_t first_unencodable(std::string_view utf8, Encoding enc)
{
    // `i` counts bytes and is moved on by next_code_point, while `n` counts characters. For "é한"
    // with an encoding that lacks the second character the result is 1, although that character
    // starts at byte 2.
    std::size_t i = 0;
    for (std::size_t n = 0; i < utf8.size(); ++n) {
        const std::size_t start = i;
        next_code_point(utf8, i);
        try {
            encode_strict(utf8.substr(start, i - start), enc);
        } catch (const DecodeError &) {
            return n;
        }
    }
    // Reached when each character encodes by itself, or for empty text; the position then falls
    // back to the start.
    return 0;
}

// Encodes one cell or name; text `enc` cannot hold throws ShapefileTextError.
std::string encode_for(const fs::path &shp, std::size_t row, const std::string &column,
                       const std::string &utf8, Encoding enc)
{
    try {
        return encode_strict(utf8, enc);
    } catch (const DecodeError &) {
        // `row` is passed through as given: plan_text counts rows from 1, and encoded_prefix
        // passes 0 for a column name, which belongs to no row.
        throw ShapefileTextError(ShapefileTextError::Direction::Write, shp, row, column, enc,
                                 first_unencodable(utf8, enc));
    }
}

// Cuts encoded text to at most `limit` bytes at a character boundary.
std::string encoded_prefix(const fs::path &shp, const std::string &utf8, std::size_t limit,
                           Encoding enc)
{
    // The whole text is encoded first, so a character the encoding lacks is reported even when it
    // lies beyond the cut.
    std::string whole = encode_for(shp, 0, utf8, utf8, enc);
    if (whole.size() <= limit)
        return whole;
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        next_code_point(utf8, i);
        std::string piece = encode_strict(std::string_view(utf8).substr(start, i - start), enc);
        // Characters go in whole or not at all. With a limit of 10 and four characters of 3 bytes
        // each, three are kept (9 bytes) because the fourth would make 12. If the first character
        // alone exceeds the limit, the result is empty.
        if (out.size() + piece.size() > limit)
            break;
        out += piece;
    }
    return out;
}

// Changes only the letters a to z, independent of the locale; other bytes pass through as they
// are.
std::string upper_ascii(std::string s)
{
    for (char &c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// dBASE field names hold at most 10 bytes and must differ regardless of case.
std::vector<std::string> dbf_field_names(const fs::path &shp,
                                         const std::vector<std::string> &columns, Encoding enc)
{
    constexpr std::size_t kLimit = 10;
    std::vector<std::string> names;
    std::vector<std::string> taken;
    for (const std::string &col : columns) {
        std::string name = encoded_prefix(shp, col, kLimit, enc);
        // Checked before the search for duplicates, since a suffix would otherwise turn an empty
        // name into something like "_1" and hide the problem.
        if (name.empty())
            fail(shp,
                 named(shp) + "에 '" + col
                     + "' 열을 쓸 수 없습니다: 열 이름이 비어 있거나 "
                       "첫 글자가 너무 깁니다.");
        // The suffix takes its room from the 10 bytes. "population_2020" and "population_2021" are
        // both cut to "population"; the second becomes "populati_1", and a third such column
        // "populati_2". The prefix is cut anew from the full column name on each try, so suffixes
        // don't pile up.
        for (int n = 1; std::find(taken.begin(), taken.end(), upper_ascii(name)) != taken.end();
             ++n) {
            const std::string suffix = "_" + std::to_string(n);
            name = encoded_prefix(shp, col, kLimit - suffix.size(), enc) + suffix;
        }
        // `taken` holds the upper-case forms for comparison and `names` the spelling to be
        // written. The upper-case copy has to be made before `name` is moved from.
        taken.push_back(upper_ascii(name));
        names.push_back(std::move(name));
    }
    return names;
}

// The kind a column is written as: the declared one when the values fit it,
// else the one the values ask for.
ColumnType target_type(const FeatureTable &table, std::size_t col,
                       const std::vector<std::size_t> &rows, bool declared_known)
{
    // A null sets none of these flags, so nulls never influence the type.
    bool any_text = false, any_int = false, any_real = false;
    for (std::size_t r : rows) {
        const ValueRef v = table.rows.at(r, col);
        any_text |= std::holds_alternative<std::string_view>(v);
        any_int |= std::holds_alternative<std::int64_t>(v);
        any_real |= std::holds_alternative<double>(v);
    }
    if (declared_known) {
        const ColumnType declared = table.column_types[col];
        // A declared type gives way only to values it cannot hold. An Integer column with a single
        // 2.5 becomes Real, and with a single text it becomes Text; a Text column stays Text even
        // if its values are all numbers. Text in a Date column is accepted without looking at its
        // form.
        switch (declared) {
        case ColumnType::Text:
            return declared;
        case ColumnType::Date:
            return any_int || any_real ? ColumnType::Text : declared;
        case ColumnType::Integer:
            return any_text ? ColumnType::Text : any_real ? ColumnType::Real : declared;
        case ColumnType::Real:
            return any_text ? ColumnType::Text : declared;
        }
    }
    if (any_text)
        return ColumnType::Text;
    if (any_real)
        return ColumnType::Real;
    if (any_int)
        return ColumnType::Integer;
    // No declared type and nothing but nulls, or no rows at all: Text can take that.
    return ColumnType::Text;
}

void plan_integer(FieldPlan &field, const FeatureTable &table, std::size_t c,
                  const std::vector<std::size_t> &rows)
{
    // Starts at 1 so that a column of nulls, or one without rows, still gets a usable width.
    std::size_t width = 1;
    bool wide = false;
    for (std::size_t r : rows) {
        const ValueRef v = table.rows.at(r, c);
        std::int64_t i = 0;
        if (const auto *p = std::get_if<std::int64_t>(&v))
            i = *p;
        else if (const auto *d = std::get_if<double>(&v))
            i = static_cast<std::int64_t>(*d);
        else
            continue;
        // The minus sign counts towards the width: -1234 needs 5.
        width = std::max(width, std::to_string(i).size());
        wide |= i > std::numeric_limits<std::int32_t>::max()
            || i < std::numeric_limits<std::int32_t>::min();
    }
    // Ten characters are enough to make the field 64-bit, even if the value fits 32 bits:
    // 1234567890 is below the 32-bit maximum but has width 10, so ogr_type_of picks OFTInteger64.
    field.wide_integer = wide || width > 9;
    field.width = static_cast<int>(width);
}

void plan_real(const fs::path &shp, FieldPlan &field, const FeatureTable &table, std::size_t c,
               const std::vector<std::size_t> &rows)
{
    // GDAL's own default form, widened so that large values are not cut.
    std::size_t width = 24;
    for (std::size_t r : rows) {
        const ValueRef v = table.rows.at(r, c);
        double d = 0;
        if (const auto *p = std::get_if<double>(&v))
            d = *p;
        else if (const auto *i = std::get_if<std::int64_t>(&v))
            d = static_cast<double>(*i);
        else
            continue;
        // Below a million "%.15f" has at most 23 characters: no need to format.
        if (std::fabs(d) < 1e6)
            continue;
        // Large enough for any double: a sign, 309 digits, the point and 15 decimals make 326
        // characters, plus the terminating zero.
        char buf[400];
        const int n = std::snprintf(buf, sizeof buf, "%.15f", d);
        // For example 1e9 prints as 10 digits, the point and 15 decimals, which widens the field
        // from 24 to 26.
        if (n > 0)
            width = std::max(width, static_cast<std::size_t>(n));
        // 254 bytes is the limit for one .dbf field. 1e240 would need 241 + 16 = 257 characters,
        // so it stops the write instead of being cut.
        if (width > 254)
            fail(shp,
                 named(shp) + " " + std::to_string(r + 1) + "행 '" + table.columns[c]
                     + "' 열의 수가 너무 커서 .dbf에 쓸 수 없습니다 (" + format_shortest(d) + ").",
                 r + 1);
    }
    field.width = static_cast<int>(width);
    // Must match the "%.15f" used for measuring, or the widths found above no longer fit what is
    // written.
    field.precision = 15;
}

void plan_text(const fs::path &shp, FieldPlan &field, const FeatureTable &table, std::size_t c,
               const std::vector<std::size_t> &rows, Encoding enc, WritePlan &plan)
{
    std::size_t width = 1;
    // `k` is the position in `rows`, while `rows[k]` is the row of the table. Encoded cells are
    // stored by `k`, which is how set_fields looks them up.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const ValueRef v = table.rows.at(rows[k], c);
        if (std::holds_alternative<std::monostate>(v)) {
            // A null still takes a slot, because cells are pushed in row order and a skipped one
            // would shift those after it. set_fields recognises the null from the table and never
            // reads this slot.
            plan.encoded.push(c, {});
            continue;
        }
        const std::string cell = encode_for(shp, rows[k] + 1, table.columns[c], value_text(v), enc);
        plan.encoded.push(c, cell);
        // The limit applies to encoded bytes, not characters: 100 Hangul syllables are 300 bytes
        // in UTF-8 and fail, even though there are only 100 of them.
        if (cell.size() > 254)
            fail(shp,
                 named(shp) + " " + std::to_string(rows[k] + 1) + "행 '" + table.columns[c]
                     + "' 열의 글자가 " + std::to_string(cell.size())
                     + "바이트로, .dbf 한 칸(254바이트)보다 깁니다.",
                 rows[k] + 1);
        width = std::max(width, cell.size());
    }
    field.width = static_cast<int>(width);
}

OGRFieldType ogr_type_of(const FieldPlan &field)
{
    switch (field.type) {
    case ColumnType::Integer:
        return field.wide_integer ? OFTInteger64 : OFTInteger;
    case ColumnType::Real:
        return OFTReal;
    case ColumnType::Date:
        return OFTDate;
    case ColumnType::Text:
        return OFTString;
    }
    // Needed for a value outside the enumerators, which the switch above does not catch.
    return OFTString;
}

OGRwkbGeometryType layer_type_for(const fs::path &shp, const FeatureTable &table,
                                  const std::vector<std::size_t> &rows)
{
    // -1 means that no shape has been seen yet, so the first non-empty one sets the family and
    // later ones must agree with it.
    int family = -1; // 0 points, 1 lines, 2 polygons
    bool multi_point = false;
    for (std::size_t r : rows) {
        const Shape &g = table.geoms[r];
        // Empty shapes have no say in the layer type and may stand among shapes of any family.
        if (g.is_empty())
            continue;
        const int t = g.type();
        int f = -1;
        switch (t) {
        case GEOS_POINT:
            f = 0;
            break;
        case GEOS_MULTIPOINT:
            f = 0;
            // One multipoint is enough to make the layer multipoint; the single points beside it
            // are still accepted.
            multi_point = true;
            break;
        case GEOS_LINESTRING:
        case GEOS_LINEARRING:
        case GEOS_MULTILINESTRING:
            f = 1;
            break;
        case GEOS_POLYGON:
        case GEOS_MULTIPOLYGON:
            f = 2;
            break;
        default:
            fail(shp,
                 named(shp) + "에 " + std::to_string(r + 1)
                     + "행을 쓸 수 없습니다: 셰이프파일은 도형 모음(geometry collection)을 담지 "
                       "못합니다.",
                 r + 1);
        }
        if (family >= 0 && family != f)
            fail(shp,
                 named(shp)
                     + "에 쓸 행들에 점, 선, 면이 섞여 있습니다. 셰이프파일은 한 "
                       "종류만 담습니다.");
        family = f;
    }
    switch (family) {
    case 0:
        return multi_point ? wkbMultiPoint : wkbPoint;
    case 1:
        // Single and multi-part lines share this type, as a shapefile has one polyline type for
        // both; polygons below are handled alike.
        return wkbMultiLineString;
    // Covers polygons and also family -1, so a layer with no rows or only empty shapes becomes a
    // polygon layer.
    default:
        return wkbMultiPolygon;
    }
}

void check_rows(const fs::path &shp, const FeatureTable &table,
                const std::vector<std::size_t> &rows)
{
    for (std::size_t r : rows) {
        // The later steps index the table with these rows without testing them again, so this has
        // to run first. An empty `rows` passes.
        if (r >= table.row_count() || r >= table.rows.size())
            fail(shp, named(shp) + "에 쓸 " + std::to_string(r + 1) + "행이 표에 없습니다.");
        if (table.rows.width() != table.columns.size())
            fail(shp,
                 named(shp) + "에 쓸 " + std::to_string(r + 1) + "행의 값 수("
                     + std::to_string(table.rows.width()) + ")가 열 수("
                     + std::to_string(table.columns.size()) + ")와 다릅니다.",
                 r + 1);
    }
}

// Removes whatever shapefile of that name is there.
void remove_existing(const fs::path &shp)
{
    std::vector<fs::path> parts = companion_paths(shp);
    // The .shp goes first, so if it cannot be removed its companions are still in place.
    parts.insert(parts.begin(), shp);
    for (const fs::path &part : parts) {
        std::error_code ec;
        // A false result from remove without an error code means that the file vanished after the
        // exists test, which is as good as removed.
        if (fs::exists(part, ec) && !fs::remove(part, ec) && ec)
            fail(shp, named(part) + "을(를) 바꿀 수 없습니다 (" + ec.message() + ").");
    }
}

OgrSrs srs_of(const fs::path &shp, const FeatureTable &table)
{
    OgrSrs srs;
    // Without a coordinate system the handle stays null, and the layer is created without one.
    if (table.crs) {
        srs.reset(OSRNewSpatialReference(nullptr));
        GdalMessages messages;
        if (OSRSetFromUserInput(srs.get(), table.crs->c_str()) != OGRERR_NONE)
            fail(shp,
                 named(shp) + "에 좌표계를 쓸 수 없습니다 (" + messages.text(*table.crs) + ").");
    }
    return srs;
}

// The dataset in memory with its layer and fields, before any row.
struct MemoryLayer
{
    GdalDataset ds;
    OGRLayerH layer = nullptr;
};

MemoryLayer create_layer(const fs::path &shp, const MemoryFolder &memory,
                         const std::string &layer_name, const WritePlan &plan,
                         OGRSpatialReferenceH srs, OGRwkbGeometryType type,
                         const FeatureTable &table)
{
    GdalMessages messages;
    const std::string failure = "unknown failure";
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    if (!driver)
        fail(shp, "GDAL에 셰이프파일 드라이버가 없습니다 (ESRI Shapefile).");
    // The file is named after the layer, and copy_out and empty_layer_files rebuild this same path
    // from the layer name to find the results.
    const std::string path = memory.path() + "/" + layer_name + ".shp";
    MemoryLayer out;
    // Zero sizes, zero bands and GDT_Unknown are how GDAL is asked for a dataset that holds
    // vectors only.
    out.ds.reset(GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!out.ds)
        fail(shp, named(shp) + "을(를) 만들 수 없습니다 (" + messages.text(failure) + ").");
    // Text goes in as the bytes we encoded; the .cpg names the encoding.
    const char *const layer_options[] = {"ENCODING=", nullptr};
    out.layer = GDALDatasetCreateLayer(out.ds.get(), layer_name.c_str(), srs, type,
                                       const_cast<char **>(layer_options));
    if (!out.layer)
        fail(shp, named(shp) + "의 레이어를 만들 수 없습니다 (" + messages.text(failure) + ").");
    // Fields are created in plan order, so index `c` means the same column in the plan, the table
    // and the OGR layer. set_fields depends on that.
    for (std::size_t c = 0; c < plan.fields.size(); ++c) {
        const FieldPlan &field = plan.fields[c];
        OgrFieldDefn fd(OGR_Fld_Create(field.name.c_str(), ogr_type_of(field)));
        OGR_Fld_SetWidth(fd.get(), field.width);
        OGR_Fld_SetPrecision(fd.get(), field.precision);
        // Cleared for each field so that a failure quotes the message for this field and not an
        // earlier one.
        messages.clear();
        if (OGR_L_CreateField(out.layer, fd.get(), TRUE) != OGRERR_NONE)
            fail(shp,
                 named(shp) + "에 '" + table.columns[c] + "' 열을 만들 수 없습니다 ("
                     + messages.text(failure) + ").");
    }
    return out;
}

void set_fields(OGRFeatureH f, const FeatureTable &table, std::size_t r, std::size_t k,
                const WritePlan &plan)
{
    const std::size_t ncols = plan.fields.size();
    for (std::size_t c = 0; c < ncols; ++c) {
        const ValueRef v = table.rows.at(r, c);
        const int field = static_cast<int>(c);
        if (std::holds_alternative<std::monostate>(v)) {
            OGR_F_SetFieldNull(f, field);
            continue;
        }
        switch (plan.fields[c].type) {
        case ColumnType::Integer:
            if (const auto *i = std::get_if<std::int64_t>(&v))
                OGR_F_SetFieldInteger64(f, field, *i);
            else
                OGR_F_SetFieldInteger64(f, field, static_cast<std::int64_t>(std::get<double>(v)));
            break;
        case ColumnType::Real:
            if (const auto *d = std::get_if<double>(&v))
                OGR_F_SetFieldDouble(f, field, *d);
            else
                OGR_F_SetFieldDouble(f, field, static_cast<double>(std::get<std::int64_t>(v)));
            break;
        case ColumnType::Date:
            OGR_F_SetFieldString(f, field, value_text(v).c_str());
            break;
        case ColumnType::Text:
            // The bytes come from plan_text, made for the same `k`, so no second conversion
            // happens and no encoding error can arise at this stage.
            OGR_F_SetFieldString(f, field, plan.encoded.at(k, c).data());
            break;
        }
    }
}

void write_rows(const fs::path &shp, MemoryLayer &out, const FeatureTable &table,
                const std::vector<std::size_t> &rows, const WritePlan &plan, const GeosContext &ctx,
                const RowHook &between_rows)
{
    GdalMessages messages;
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(out.layer);
    OgrFromGeos to_ogr(ctx);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Runs before each row with k from 0 to size - 1; there is no closing call with k equal to
        // the size, and no call at all without rows.
        call_row_hook(between_rows, k, rows.size());
        const std::size_t r = rows[k];
        OgrFeature feature(OGR_F_Create(defn));
        set_fields(feature.get(), table, r, k, plan);
        // A row whose shape tests false is still written, with its attributes and no geometry, so
        // the record count matches `rows`.
        if (const Shape &g = table.geoms[r]) {
            OgrGeometry og = to_ogr.convert(g);
            // The feature takes ownership of the geometry, hence release(); keeping it in `og` as
            // well would free it twice.
            OGR_F_SetGeometryDirectly(feature.get(), og.release());
        }
        messages.clear();
        const OGRErr err = OGR_L_CreateFeature(out.layer, feature.get());
        // A message counts as failure even when the return code is OGRERR_NONE, so a complaint
        // from GDAL about a row is not passed over.
        if (err != OGRERR_NONE || messages.has_message())
            fail(shp,
                 named(shp) + "에 " + std::to_string(r + 1) + "행을 쓸 수 없습니다 ("
                     + messages.text("unknown failure") + ").",
                 r + 1);
    }
    messages.clear();
    if (OGR_L_SyncToDisk(out.layer) != OGRERR_NONE || messages.has_message())
        fail(shp,
             named(shp) + "을(를) 마무리할 수 없습니다 (" + messages.text("unknown failure")
                 + ").");
    // Closing the dataset finishes its files, so it must happen before anyone reads them from
    // memory. It yields no return code here, which leaves the messages as the only sign of
    // trouble. `out.layer` belongs to the dataset and must not be used afterwards.
    out.ds.reset();
    if (messages.has_message())
        fail(shp, named(shp) + "을(를) 마무리할 수 없습니다 (" + messages.first() + ").");
}

// What GDAL writes for the layer without a row: the .dbf header and the .prj.
EmptyLayerFiles empty_layer_files(const fs::path &shp, const std::string &layer_name,
                                  const WritePlan &plan, OGRSpatialReferenceH srs,
                                  const FeatureTable &table, const GeosContext &ctx)
{
    const MemoryFolder memory;
    // Using the same create_layer and write_rows as a full write gives the header exactly the
    // fields of `plan`. The geometry type has no effect on the two files kept from here.
    MemoryLayer layer = create_layer(shp, memory, layer_name, plan, srs, wkbMultiPolygon, table);
    write_rows(shp, layer, table, {}, plan, ctx, {});
    const std::string stem = memory.path() + "/" + layer_name;
    EmptyLayerFiles files;
    std::optional<std::string> dbf = memory.bytes(stem + ".dbf");
    // Without rows the file is its header and the end mark.
    if (!dbf || dbf->empty() || dbf->back() != '\x1a')
        fail(shp, named(shp) + "의 .dbf 머리를 만들지 못했습니다 (GDAL did not write it).");
    // Drops the end mark so that only the header remains; left in, it would stand before the first
    // record.
    dbf->pop_back();
    files.dbf_header = std::move(*dbf);
    files.prj = memory.bytes(stem + ".prj");
    return files;
}

void write_cpg(const fs::path &shp, Encoding encoding)
{
    fs::path cpg = shp;
    cpg.replace_extension(".cpg");
    try {
        write_text_file(cpg, cpg_name(encoding));
    } catch (const std::system_error &e) {
        fail(cpg, named(cpg) + "을(를) 쓸 수 없습니다 (" + e.what() + ").");
    }
}

// Writes the finished files from memory beside `shp`, and the .cpg.
void copy_out(const fs::path &shp, const MemoryFolder &memory, const std::string &layer_name,
              Encoding encoding)
{
    const std::string stem = memory.path() + "/" + layer_name;
    memory.copy_out(stem + ".shp", shp, true);
    for (const std::string_view ext : kShapefileCompanions) {
        if (ext == ".cpg")
            continue; // ours names the encoding GDAL was kept from
        fs::path target = shp;
        target.replace_extension(fs::path(std::string(ext)));
        // Only .shx and .dbf must exist besides the .shp; another companion that GDAL did not
        // produce is passed over.
        memory.copy_out(stem + std::string(ext), target, ext == ".shx" || ext == ".dbf");
    }
    write_cpg(shp, encoding);
}

} // namespace

WritePlan plan_fields(const fs::path &shp, const FeatureTable &table,
                      const std::vector<std::size_t> &rows, Encoding encoding)
{
    const std::size_t ncols = table.columns.size();
    const std::vector<std::string> names = dbf_field_names(shp, table.columns, encoding);
    // Declared kinds hold for the leading columns when columns were only
    // added at the end; with fewer columns than kinds, nothing is trusted.
    const std::size_t declared = table.column_types.size() <= ncols ? table.column_types.size() : 0;
    WritePlan plan;
    plan.fields.resize(ncols);
    plan.encoded = EncodedCells(ncols);
    for (std::size_t c = 0; c < ncols; ++c) {
        FieldPlan &field = plan.fields[c];
        field.name = names[c];
        field.type = target_type(table, c, rows, c < declared);
        switch (field.type) {
        case ColumnType::Integer:
            plan_integer(field, table, c, rows);
            break;
        case ColumnType::Real:
            plan_real(shp, field, table, c, rows);
            break;
        case ColumnType::Date:
            break;
        case ColumnType::Text:
            plan_text(shp, field, table, c, rows, encoding, plan);
            break;
        }
    }
    return plan;
}

void write_shapefile(const fs::path &shp, const FeatureTable &table,
                     const std::vector<std::size_t> &rows, Encoding encoding,
                     const GeosContext &ctx, const RowHook &between_rows, WriteRoute route)
{
    ensure_gdal_registered();
    check_rows(shp, table, rows);
    // Everything that can fail on the data is settled before a file is touched.
    const WritePlan plan = plan_fields(shp, table, rows, encoding);
    // Also a check for both routes: mixed kinds or a geometry collection must be refused here,
    // although the direct route does not use the resulting type.
    const OGRwkbGeometryType layer_type = layer_type_for(shp, table, rows);
    const OgrSrs srs = srs_of(shp, table);

    // Old companions go too, since one that the new write does not produce would otherwise stay
    // beside the new .shp and describe the old data. The checks above come first because the
    // previous files are gone after this.
    remove_existing(shp);
    const std::string layer_name = path_to_utf8(shp.stem());
    // Direct is only a request: rows that polygon_file_takes turns down go through GDAL below.
    if (route == WriteRoute::Direct && polygon_file_takes(table, rows, plan)) {
        // Parcels: straight to disk, GDAL's layout without its per-row cost.
        const EmptyLayerFiles layer
            = empty_layer_files(shp, layer_name, plan, srs.get(), table, ctx);
        write_polygon_file(shp, table, rows, plan, layer, between_rows);
        write_cpg(shp, encoding);
        return;
    }
    // GDAL writes a shapefile record by record with a seek before each; in
    // memory that costs nothing, and the finished files go out in one piece.
    const MemoryFolder memory;
    MemoryLayer layer = create_layer(shp, memory, layer_name, plan, srs.get(), layer_type, table);
    // Closes the dataset at its end, so the files in memory are finished when copy_out reads them.
    write_rows(shp, layer, table, rows, plan, ctx, between_rows);
    copy_out(shp, memory, layer_name, encoding);
}

} // namespace vellaro
