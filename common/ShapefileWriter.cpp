#include "FeatureTable.h"

#include "GdalHandles.h"
#include "GdalMessages.h"
#include "NumberFormat.h"
#include "OgrGeos.h"
#include "TextFile.h"
#include "Unicode.h"

#include <cpl_vsi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <thread>

namespace vellaro {

namespace {

std::string quoted(const fs::path &p)
{
    return "'" + path_to_utf8(p) + "'";
}

// A folder of GDAL's in-memory file system, removed with its files at the end.
class MemoryFolder
{
public:
    MemoryFolder()
    {
        static std::atomic<unsigned long> counter {0};
        std::ostringstream name;
        name << "/vsimem/vellaro_shapefile_" << std::this_thread::get_id() << "_"
             << counter.fetch_add(1);
        path_ = name.str();
    }
    ~MemoryFolder() { VSIRmdirRecursive(path_.c_str()); }
    MemoryFolder(const MemoryFolder &) = delete;
    MemoryFolder &operator=(const MemoryFolder &) = delete;

    const std::string &path() const { return path_; }

    // Writes the in-memory file `name` to `target`; a file GDAL did not
    // write is an error only when `required`.
    void copy_out(const std::string &name, const fs::path &target, bool required) const
    {
        vsi_l_offset size = 0;
        GByte *data = VSIGetMemFileBuffer(name.c_str(), &size, FALSE);
        if (!data) {
            if (required)
                throw ShapefileError("GDAL did not write " + quoted(target));
            return;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out)
            throw ShapefileError("cannot write " + quoted(target));
    }

private:
    std::string path_;
};

// The extension-replaced paths of a shapefile's companions, ".shp" included.
std::vector<fs::path> shapefile_parts(const fs::path &shp)
{
    std::vector<fs::path> out;
    for (const char *ext :
         {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx", ".qpj", ".shp.xml"}) {
        fs::path p = shp;
        p.replace_extension(ext);
        out.push_back(std::move(p));
    }
    return out;
}

const char *cpg_name(Encoding enc)
{
    switch (enc) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Cp949:
        return "CP949";
    case Encoding::EucKr:
        return "EUC-KR";
    }
    return "UTF-8";
}

// Cuts encoded text to at most `limit` bytes at a character boundary.
std::string encoded_prefix(const std::string &utf8, std::size_t limit, Encoding enc)
{
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        next_code_point(utf8, i);
        std::string piece = encode_strict(std::string_view(utf8).substr(start, i - start), enc);
        if (out.size() + piece.size() > limit)
            break;
        out += piece;
    }
    return out;
}

std::string upper_ascii(std::string s)
{
    for (char &c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// dBASE field names hold at most 10 bytes and must differ regardless of case.
std::vector<std::string> dbf_field_names(const std::vector<std::string> &columns, Encoding enc)
{
    constexpr std::size_t kLimit = 10;
    std::vector<std::string> names;
    std::vector<std::string> taken;
    for (const std::string &col : columns) {
        std::string name;
        try {
            name = encoded_prefix(col, kLimit, enc);
        } catch (const DecodeError &e) {
            throw DecodeError("column name '" + col + "': " + e.what());
        }
        if (name.empty())
            throw ShapefileError("column name '" + col + "' cannot be written as a field name");
        for (int n = 1; std::find(taken.begin(), taken.end(), upper_ascii(name)) != taken.end();
             ++n) {
            const std::string suffix = "_" + std::to_string(n);
            name = encoded_prefix(col, kLimit - suffix.size(), enc) + suffix;
        }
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
    bool any_text = false, any_int = false, any_real = false;
    for (std::size_t r : rows) {
        const Value &v = table.rows[r][col];
        any_text |= std::holds_alternative<std::string>(v);
        any_int |= std::holds_alternative<std::int64_t>(v);
        any_real |= std::holds_alternative<double>(v);
    }
    if (declared_known) {
        const ColumnType declared = table.column_types[col];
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
    return ColumnType::Text;
}

std::string value_as_text(const Value &v)
{
    if (const auto *s = std::get_if<std::string>(&v))
        return *s;
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (const auto *d = std::get_if<double>(&v))
        return format_shortest(*d);
    return {};
}

std::size_t decimal_width(std::int64_t v)
{
    return std::to_string(v).size();
}

// How one column goes into the DBF, and its values' encoded text when it is text.
struct TargetField
{
    ColumnType type = ColumnType::Text;
    OGRFieldType ogr_type = OFTString;
    int width = 0;
    int precision = 0;
};

OGRwkbGeometryType layer_type_for(const FeatureTable &table, const std::vector<std::size_t> &rows,
                                  const GeosContext &ctx)
{
    int family = -1; // 0 points, 1 lines, 2 polygons
    bool multi_point = false;
    for (std::size_t r : rows) {
        const GEOSGeometry *g = table.geoms[r].get();
        if (!g || GEOSisEmpty_r(ctx.handle(), g) != 0)
            continue;
        const int t = GEOSGeomTypeId_r(ctx.handle(), g);
        int f = -1;
        switch (t) {
        case GEOS_POINT:
            f = 0;
            break;
        case GEOS_MULTIPOINT:
            f = 0;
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
            throw ShapefileError("row " + std::to_string(r + 1)
                                 + " holds a geometry collection, which a shapefile cannot hold");
        }
        if (family >= 0 && family != f)
            throw ShapefileError("rows hold points, lines and polygons mixed; a shapefile holds "
                                 "one kind only");
        family = f;
    }
    switch (family) {
    case 0:
        return multi_point ? wkbMultiPoint : wkbPoint;
    case 1:
        return wkbMultiLineString;
    default:
        return wkbMultiPolygon;
    }
}

} // namespace

void write_shapefile(const fs::path &shp, const FeatureTable &table,
                     const std::vector<std::size_t> &rows, Encoding encoding,
                     const GeosContext &ctx)
{
    ensure_gdal_registered();
    for (std::size_t r : rows) {
        if (r >= table.row_count() || r >= table.rows.size())
            throw ShapefileError("row " + std::to_string(r) + " is not in the table");
        if (table.rows[r].size() != table.columns.size())
            throw ShapefileError("row " + std::to_string(r + 1) + " has "
                                 + std::to_string(table.rows[r].size()) + " values for "
                                 + std::to_string(table.columns.size()) + " columns");
    }

    // Everything that can fail on the data is settled before a file is touched.
    const std::vector<std::string> names = dbf_field_names(table.columns, encoding);
    // Declared kinds hold for the leading columns when columns were only
    // added at the end; with fewer columns than kinds, nothing is trusted.
    const std::size_t declared
        = table.column_types.size() <= table.columns.size() ? table.column_types.size() : 0;
    const std::size_t ncols = table.columns.size();
    std::vector<TargetField> targets(ncols);
    // Encoded text of every written text cell: rows x columns, only text columns filled.
    std::vector<std::string> encoded(rows.size() * ncols);
    for (std::size_t c = 0; c < ncols; ++c) {
        TargetField &t = targets[c];
        t.type = target_type(table, c, rows, c < declared);
        switch (t.type) {
        case ColumnType::Integer: {
            std::size_t width = 1;
            bool wide = false;
            for (std::size_t r : rows) {
                const Value &v = table.rows[r][c];
                std::int64_t i = 0;
                if (const auto *p = std::get_if<std::int64_t>(&v))
                    i = *p;
                else if (const auto *d = std::get_if<double>(&v))
                    i = static_cast<std::int64_t>(*d);
                else
                    continue;
                width = std::max(width, decimal_width(i));
                wide |= i > std::numeric_limits<std::int32_t>::max()
                    || i < std::numeric_limits<std::int32_t>::min();
            }
            t.ogr_type = wide || width > 9 ? OFTInteger64 : OFTInteger;
            t.width = static_cast<int>(width);
            break;
        }
        case ColumnType::Real: {
            // GDAL's own default form, widened so that large values are not cut.
            std::size_t width = 24;
            for (std::size_t r : rows) {
                const Value &v = table.rows[r][c];
                double d = 0;
                if (const auto *p = std::get_if<double>(&v))
                    d = *p;
                else if (const auto *i = std::get_if<std::int64_t>(&v))
                    d = static_cast<double>(*i);
                else
                    continue;
                char buf[400];
                const int n = std::snprintf(buf, sizeof buf, "%.15f", d);
                if (n > 0)
                    width = std::max(width, static_cast<std::size_t>(n));
            }
            if (width > 254)
                throw ShapefileError("column '" + table.columns[c]
                                     + "' holds a number too large for a dBASE field");
            t.ogr_type = OFTReal;
            t.width = static_cast<int>(width);
            t.precision = 15;
            break;
        }
        case ColumnType::Date:
            t.ogr_type = OFTDate;
            break;
        case ColumnType::Text: {
            std::size_t width = 1;
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const Value &v = table.rows[rows[k]][c];
                if (std::holds_alternative<std::monostate>(v))
                    continue;
                std::string &cell = encoded[k * ncols + c];
                try {
                    cell = encode_strict(value_as_text(v), encoding);
                } catch (const DecodeError &e) {
                    throw DecodeError("row " + std::to_string(rows[k] + 1) + ", column '"
                                      + table.columns[c] + "': " + e.what());
                }
                if (cell.size() > 254)
                    throw ShapefileError("row " + std::to_string(rows[k] + 1) + ", column '"
                                         + table.columns[c] + "': text of "
                                         + std::to_string(cell.size())
                                         + " bytes is longer than a dBASE field (254 bytes)");
                width = std::max(width, cell.size());
            }
            t.ogr_type = OFTString;
            t.width = static_cast<int>(width);
            break;
        }
        }
    }
    const OGRwkbGeometryType layer_type = layer_type_for(table, rows, ctx);

    OgrSrs srs;
    if (table.crs) {
        srs.reset(OSRNewSpatialReference(nullptr));
        GdalMessages srs_messages;
        if (OSRSetFromUserInput(srs.get(), table.crs->c_str()) != OGRERR_NONE)
            throw ShapefileError("coordinate system cannot be written: "
                                 + srs_messages.text(*table.crs));
    }

    // Replace whatever shapefile of that name is there.
    for (const fs::path &part : shapefile_parts(shp)) {
        std::error_code ec;
        if (fs::exists(part, ec) && !fs::remove(part, ec) && ec)
            throw ShapefileError("cannot replace " + quoted(part) + ": " + ec.message());
    }

    GdalMessages messages;
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    if (!driver)
        throw ShapefileError("GDAL has no ESRI Shapefile driver");
    // GDAL writes a shapefile record by record with a seek before each; in
    // memory that costs nothing, and the finished files go out in one piece.
    const MemoryFolder memory;
    const std::string layer_name = path_to_utf8(shp.stem());
    const std::string path = memory.path() + "/" + layer_name + ".shp";
    GdalDataset ds(GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds)
        throw ShapefileError("cannot create " + quoted(shp) + ": "
                             + messages.text("unknown failure"));
    // Text goes in as the bytes we encoded; the .cpg below names the encoding.
    const char *const layer_options[] = {"ENCODING=", nullptr};
    OGRLayerH layer = GDALDatasetCreateLayer(ds.get(), layer_name.c_str(), srs.get(), layer_type,
                                             const_cast<char **>(layer_options));
    if (!layer)
        throw ShapefileError("cannot create the layer of " + quoted(shp) + ": "
                             + messages.text("unknown failure"));
    for (std::size_t c = 0; c < ncols; ++c) {
        OgrFieldDefn fd(OGR_Fld_Create(names[c].c_str(), targets[c].ogr_type));
        OGR_Fld_SetWidth(fd.get(), targets[c].width);
        OGR_Fld_SetPrecision(fd.get(), targets[c].precision);
        messages.clear();
        if (OGR_L_CreateField(layer, fd.get(), TRUE) != OGRERR_NONE)
            throw ShapefileError("cannot create the field '" + table.columns[c] + "' in "
                                 + quoted(shp) + ": " + messages.text("unknown failure"));
    }

    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    OgrFromGeos to_ogr(ctx);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::size_t r = rows[k];
        OgrFeature feature(OGR_F_Create(defn));
        OGRFeatureH f = feature.get();
        for (std::size_t c = 0; c < ncols; ++c) {
            const Value &v = table.rows[r][c];
            const int field = static_cast<int>(c);
            if (std::holds_alternative<std::monostate>(v)) {
                OGR_F_SetFieldNull(f, field);
                continue;
            }
            switch (targets[c].type) {
            case ColumnType::Integer:
                if (const auto *i = std::get_if<std::int64_t>(&v))
                    OGR_F_SetFieldInteger64(f, field, *i);
                else
                    OGR_F_SetFieldInteger64(f, field,
                                            static_cast<std::int64_t>(std::get<double>(v)));
                break;
            case ColumnType::Real:
                if (const auto *d = std::get_if<double>(&v))
                    OGR_F_SetFieldDouble(f, field, *d);
                else
                    OGR_F_SetFieldDouble(f, field, static_cast<double>(std::get<std::int64_t>(v)));
                break;
            case ColumnType::Date:
                OGR_F_SetFieldString(f, field, value_as_text(v).c_str());
                break;
            case ColumnType::Text:
                OGR_F_SetFieldString(f, field, encoded[k * ncols + c].c_str());
                break;
            }
        }
        if (const GEOSGeometry *g = table.geoms[r].get()) {
            OgrGeometry og = to_ogr.convert(g);
            OGR_F_SetGeometryDirectly(f, og.release());
        }
        messages.clear();
        const OGRErr err = OGR_L_CreateFeature(layer, f);
        if (err != OGRERR_NONE || messages.has_message())
            throw ShapefileError("row " + std::to_string(r + 1) + " could not be written to "
                                 + quoted(shp) + ": " + messages.text("unknown failure"));
    }
    messages.clear();
    if (OGR_L_SyncToDisk(layer) != OGRERR_NONE || messages.has_message())
        throw ShapefileError("cannot finish " + quoted(shp) + ": "
                             + messages.text("unknown failure"));
    ds.reset();
    if (messages.has_message())
        throw ShapefileError("cannot finish " + quoted(shp) + ": " + messages.first());
    for (const char *ext : {".shp", ".shx", ".dbf", ".prj"}) {
        fs::path target = shp;
        target.replace_extension(ext);
        memory.copy_out(memory.path() + "/" + layer_name + ext, target, std::string(ext) != ".prj");
    }

    fs::path cpg = shp;
    cpg.replace_extension(".cpg");
    try {
        write_text_file(cpg, cpg_name(encoding));
    } catch (const std::system_error &e) {
        throw ShapefileError("cannot write " + quoted(cpg) + ": " + e.what());
    }
}

} // namespace vellaro
