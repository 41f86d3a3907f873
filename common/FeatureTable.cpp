#include "FeatureTable.h"

#include "GdalHandles.h"
#include "GdalMessages.h"
#include "OgrGeos.h"

#include <cpl_conv.h>

#include <algorithm>
#include <cstdio>

namespace vellaro {

namespace {

std::string quoted(const fs::path &p)
{
    return "'" + path_to_utf8(p) + "'";
}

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

bool is_ascii(const char *s)
{
    for (; *s; ++s) {
        if (static_cast<unsigned char>(*s) >= 0x80)
            return false;
    }
    return true;
}

// One attribute column of the file as the reader sees it.
struct SourceField
{
    int index = 0;
    OGRFieldType type = OFTString;
    bool keep = false;
    std::string name;
};

} // namespace

std::optional<std::size_t> FeatureTable::column_index(std::string_view name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name)
            return i;
    }
    return std::nullopt;
}

std::optional<Bounds> FeatureTable::total_bounds(const GeosContext &ctx) const
{
    std::optional<Bounds> out;
    for (const GeomPtr &g : geoms) {
        if (!g || GEOSisEmpty_r(ctx.handle(), g.get()) != 0)
            continue;
        double minx, miny, maxx, maxy;
        if (GEOSGeom_getXMin_r(ctx.handle(), g.get(), &minx) == 0
            || GEOSGeom_getYMin_r(ctx.handle(), g.get(), &miny) == 0
            || GEOSGeom_getXMax_r(ctx.handle(), g.get(), &maxx) == 0
            || GEOSGeom_getYMax_r(ctx.handle(), g.get(), &maxy) == 0)
            ctx.fail("envelope could not be computed");
        if (!out) {
            out = Bounds {minx, miny, maxx, maxy};
        } else {
            out->minx = std::min(out->minx, minx);
            out->miny = std::min(out->miny, miny);
            out->maxx = std::max(out->maxx, maxx);
            out->maxy = std::max(out->maxy, maxy);
        }
    }
    return out;
}

FeatureTable read_shapefile(const fs::path &shp, const ReadOptions &opts, const GeosContext &ctx)
{
    ensure_gdal_registered();
    GdalMessages messages;

    std::error_code ec;
    if (fs::is_directory(shp, ec))
        throw ShapefileError(quoted(shp) + " is a folder, not a shapefile");

    // An empty ENCODING keeps GDAL from recoding: we get the file's bytes and
    // decode them ourselves in the chosen encoding, strictly.
    const std::string path = path_to_utf8(shp);
    const char *const drivers[] = {"ESRI Shapefile", nullptr};
    const char *const open_options[] = {"ENCODING=", nullptr};
    GdalDataset ds(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers,
                              open_options, nullptr));
    if (!ds)
        throw ShapefileError("cannot open shapefile " + quoted(shp) + ": "
                             + messages.text("not a readable shapefile"));
    if (GDALDatasetGetLayerCount(ds.get()) < 1)
        throw ShapefileError("shapefile " + quoted(shp) + " holds no layer");
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);

    FeatureTable table;
    const int field_count = OGR_FD_GetFieldCount(defn);
    std::vector<SourceField> fields;
    fields.reserve(static_cast<std::size_t>(field_count));
    for (int i = 0; i < field_count; ++i) {
        OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, i);
        SourceField f;
        f.index = i;
        f.type = OGR_Fld_GetType(fd);
        try {
            f.name = decode_strict(OGR_Fld_GetNameRef(fd), opts.encoding);
        } catch (const DecodeError &e) {
            throw DecodeError("column name " + std::to_string(i + 1) + " of " + quoted(shp) + ": "
                              + e.what());
        }
        f.keep = f.name != "geometry";
        if (f.keep && opts.keep_columns)
            f.keep = std::find(opts.keep_columns->begin(), opts.keep_columns->end(), f.name)
                != opts.keep_columns->end();
        if (f.keep) {
            table.columns.push_back(f.name);
            table.column_types.push_back(column_type_of(f.type));
        }
        fields.push_back(std::move(f));
    }

    if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
        char *wkt = nullptr;
        const char *const wkt_options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
        if (OSRExportToWktEx(srs, &wkt, wkt_options) == OGRERR_NONE && wkt && *wkt)
            table.crs = std::string(wkt);
        CPLFree(wkt);
        if (!table.crs)
            throw ShapefileError("the coordinate system of " + quoted(shp)
                                 + " cannot be expressed: " + messages.text("unknown"));
    }

    const GIntBig expected = opts.first_row_only ? 1 : OGR_L_GetFeatureCount(layer, FALSE);
    if (expected > 0) {
        table.rows.reserve(static_cast<std::size_t>(expected));
        table.geoms.reserve(static_cast<std::size_t>(expected));
    }

    std::vector<double> scratch;
    OGR_L_ResetReading(layer);
    std::size_t row_no = 0;
    for (;;) {
        messages.clear();
        OgrFeature feature(OGR_L_GetNextFeature(layer));
        // A damaged file shows as GDAL failures while reading, sometimes
        // with a feature handed out all the same.
        if (messages.has_failure())
            throw ShapefileError("reading " + quoted(shp) + " failed at row "
                                 + std::to_string(row_no + 1) + ": " + messages.first());
        if (!feature)
            break;
        OGRFeatureH f = feature.get();
        ++row_no;
        std::vector<Value> row;
        row.reserve(table.columns.size());
        for (const SourceField &sf : fields) {
            Value v;
            if (OGR_F_IsFieldSetAndNotNull(f, sf.index)) {
                switch (sf.type) {
                case OFTInteger:
                case OFTInteger64:
                    v = static_cast<std::int64_t>(OGR_F_GetFieldAsInteger64(f, sf.index));
                    break;
                case OFTReal:
                    v = OGR_F_GetFieldAsDouble(f, sf.index);
                    break;
                case OFTDate:
                case OFTDateTime:
                case OFTTime:
                    v = date_text(f, sf.index, sf.type);
                    break;
                default:
                    try {
                        const char *raw = OGR_F_GetFieldAsString(f, sf.index);
                        if (sf.keep)
                            v = decode_strict(raw, opts.encoding);
                        else if (!is_ascii(raw))
                            decode_strict(raw, opts.encoding); // checked, not kept
                    } catch (const DecodeError &e) {
                        throw DecodeError("row " + std::to_string(row_no) + ", column '" + sf.name
                                          + "' of " + quoted(shp) + ": " + e.what());
                    }
                }
            }
            if (sf.keep)
                row.push_back(std::move(v));
        }
        table.rows.push_back(std::move(row));

        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        if (!g) {
            table.geoms.emplace_back(nullptr, GeomDeleter {ctx.handle()});
        } else {
            try {
                table.geoms.push_back(geos_from_ogr(ctx, g, scratch));
            } catch (const GeosError &e) {
                throw GeosError("geometry of row " + std::to_string(row_no) + " of " + quoted(shp)
                                + ": " + e.what());
            }
        }
        if (opts.first_row_only)
            break;
    }
    return table;
}

} // namespace vellaro
