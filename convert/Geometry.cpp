// Simplification and reprojection of a whole table (GEOS, PROJ).
#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace vellaro {

namespace {

// Identifications below this confidence are not trusted to name the system:
// 100 is an equivalent system of the same name, 90 an equivalent one under
// another name; 70 and below ignore differences that move coordinates.
constexpr int kMinConfidence = 90;

struct ObjListDeleter
{
    void operator()(PJ_OBJ_LIST *l) const { proj_list_destroy(l); }
};

std::string proj_failure(const ProjContext &proj, const char *fallback)
{
    std::string text = proj.last_error();
    return text.empty() ? fallback : text;
}

PjPtr create_crs(const std::string &definition, const ProjContext &proj)
{
    PjPtr obj(proj_create(proj.get(), definition.c_str()));
    if (!obj || !proj_is_crs(obj.get()))
        throw ProjError("알 수 없는 좌표계입니다. '좌표계' 선택이나 .prj 파일을 확인하세요: '"
                        + definition
                        + "': " + proj_failure(proj, "not a coordinate reference system"));
    return obj;
}

std::string epsg_id_of(const PJ *obj)
{
    const char *auth = proj_get_id_auth_name(obj, 0);
    const char *code = proj_get_id_code(obj, 0);
    if (auth && code && std::string_view(auth) == "EPSG")
        return std::string("EPSG:") + code;
    return {};
}

// The EPSG name of a system, or empty when PROJ does not know it as one.
std::string identify_epsg(const PJ *obj, const ProjContext &proj)
{
    if (std::string own = epsg_id_of(obj); !own.empty())
        return own;
    int *confidence = nullptr;
    std::unique_ptr<PJ_OBJ_LIST, ObjListDeleter> list(
        proj_identify(proj.get(), obj, "EPSG", nullptr, &confidence));
    const int count = list ? proj_list_get_count(list.get()) : 0;
    std::string best;
    int best_confidence = -1;
    bool tie = false;
    for (int i = 0; i < count; ++i) {
        PjPtr candidate(proj_list_get(proj.get(), list.get(), i));
        const std::string id = candidate ? epsg_id_of(candidate.get()) : std::string();
        if (id.empty())
            continue;
        if (confidence[i] > best_confidence) {
            best = id;
            best_confidence = confidence[i];
            tie = false;
        } else if (confidence[i] == best_confidence) {
            tie = true;
        }
    }
    proj_int_list_destroy(confidence);
    if (best_confidence < kMinConfidence || (tie && best_confidence < 100))
        return {};
    return best;
}

struct Transformer
{
    PJ *op;
    const GeosContext &geos;
    std::vector<double> buf;

    void transform_buffer(std::size_t count)
    {
        if (count == 0)
            return;
        proj_trans_generic(op, PJ_FWD, buf.data(), 2 * sizeof(double), count, buf.data() + 1,
                           2 * sizeof(double), count, nullptr, 0, 0, nullptr, 0, 0);
        for (std::size_t i = 0; i < 2 * count; ++i) {
            if (!std::isfinite(buf[i]) || buf[i] == HUGE_VAL)
                throw ProjError("좌표를 경위도(EPSG:4326)로 바꿀 수 없습니다. 좌표가 고른 "
                                "좌표계의 범위 밖에 있습니다 (도형의 "
                                + std::to_string(i / 2 + 1) + "번째 점)");
        }
    }

    CoordSeqPtr sequence(const GEOSGeometry *g)
    {
        GEOSContextHandle_t h = geos.handle();
        const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(h, g);
        unsigned int size = 0;
        if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &size))
            geos.fail("coordinates could not be read");
        buf.resize(2 * static_cast<std::size_t>(size));
        if (size > 0 && !GEOSCoordSeq_copyToBuffer_r(h, seq, buf.data(), 0, 0))
            geos.fail("coordinates could not be copied");
        transform_buffer(size);
        GEOSCoordSequence *out = GEOSCoordSeq_copyFromBuffer_r(h, buf.data(), size, 0, 0);
        if (!out)
            geos.fail("coordinates could not be stored");
        return CoordSeqPtr(out, CoordSeqDeleter {h});
    }

    GeomPtr ring(const GEOSGeometry *g)
    {
        GEOSGeometry *out = GEOSGeom_createLinearRing_r(geos.handle(), sequence(g).release());
        if (!out)
            geos.fail("ring could not be rebuilt");
        return make_geom(geos, out);
    }

    GeomPtr geometry(const GEOSGeometry *g)
    {
        GEOSContextHandle_t h = geos.handle();
        GEOSGeometry *out = nullptr;
        if (GEOSisEmpty_r(h, g) == 1) {
            out = GEOSGeom_clone_r(h, g);
        } else {
            switch (GEOSGeomTypeId_r(h, g)) {
            case GEOS_POINT:
                out = GEOSGeom_createPoint_r(h, sequence(g).release());
                break;
            case GEOS_LINESTRING:
                out = GEOSGeom_createLineString_r(h, sequence(g).release());
                break;
            case GEOS_LINEARRING:
                return ring(g);
            case GEOS_POLYGON: {
                GeomPtr shell = ring(GEOSGetExteriorRing_r(h, g));
                const int n = GEOSGetNumInteriorRings_r(h, g);
                std::vector<GeomPtr> holes;
                holes.reserve(static_cast<std::size_t>(std::max(n, 0)));
                for (int i = 0; i < n; ++i)
                    holes.push_back(ring(GEOSGetInteriorRingN_r(h, g, i)));
                std::vector<GEOSGeometry *> raw;
                raw.reserve(holes.size());
                for (GeomPtr &p : holes)
                    raw.push_back(p.release());
                out = GEOSGeom_createPolygon_r(h, shell.release(), raw.data(),
                                               static_cast<unsigned int>(raw.size()));
                break;
            }
            default: {
                const int n = GEOSGetNumGeometries_r(h, g);
                std::vector<GeomPtr> parts;
                parts.reserve(static_cast<std::size_t>(std::max(n, 0)));
                for (int i = 0; i < n; ++i)
                    parts.push_back(geometry(GEOSGetGeometryN_r(h, g, i)));
                std::vector<GEOSGeometry *> raw;
                raw.reserve(parts.size());
                for (GeomPtr &p : parts)
                    raw.push_back(p.release());
                out = GEOSGeom_createCollection_r(h, GEOSGeomTypeId_r(h, g), raw.data(),
                                                  static_cast<unsigned int>(raw.size()));
            }
            }
        }
        if (!out)
            geos.fail("geometry could not be rebuilt");
        return make_geom(geos, out);
    }
};

// Point-to-segment distance, computed the way GEOS computes it, so that the
// choice of the furthest point below is the same as in GEOS.
double segment_distance(const double *p, const double *a, const double *b)
{
    auto point_distance = [](const double *u, const double *v) {
        const double dx = u[0] - v[0];
        const double dy = u[1] - v[1];
        return std::sqrt(dx * dx + dy * dy);
    };
    if (a[0] == b[0] && a[1] == b[1])
        return point_distance(p, a);
    const double len2 = (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]);
    const double r = ((p[0] - a[0]) * (b[0] - a[0]) + (p[1] - a[1]) * (b[1] - a[1])) / len2;
    if (r <= 0.0)
        return point_distance(p, a);
    if (r >= 1.0)
        return point_distance(p, b);
    const double s = ((a[1] - p[1]) * (b[0] - a[0]) - (a[0] - p[0]) * (b[1] - a[1])) / len2;
    return std::fabs(s) * std::sqrt(len2);
}

// Whether the topology-preserving simplification could drop a vertex of this
// line. It walks the Douglas-Peucker sections as GEOS does; a vertex can only
// go when some section's furthest point lies within the tolerance. When none
// does, GEOS gives the very same coordinates back and need not be asked.
class SimplifyCheck
{
public:
    explicit SimplifyCheck(const GeosContext &geos, double tolerance)
        : geos_(geos)
        // A hair of slack: anything near the tolerance goes to GEOS.
        , limit_(tolerance + std::fabs(tolerance) * 1e-9)
    {
    }

    bool may_change(const GEOSGeometry *g)
    {
        GEOSContextHandle_t h = geos_.handle();
        switch (GEOSGeomTypeId_r(h, g)) {
        case GEOS_POINT:
            return false;
        case GEOS_LINESTRING:
        case GEOS_LINEARRING:
            return line_may_change(g);
        case GEOS_POLYGON: {
            if (GEOSisEmpty_r(h, g) == 1)
                return false;
            if (line_may_change(GEOSGetExteriorRing_r(h, g)))
                return true;
            const int n = GEOSGetNumInteriorRings_r(h, g);
            for (int i = 0; i < n; ++i) {
                if (line_may_change(GEOSGetInteriorRingN_r(h, g, i)))
                    return true;
            }
            return false;
        }
        default: {
            const int n = GEOSGetNumGeometries_r(h, g);
            for (int i = 0; i < n; ++i) {
                if (may_change(GEOSGetGeometryN_r(h, g, i)))
                    return true;
            }
            return false;
        }
        }
    }

private:
    bool line_may_change(const GEOSGeometry *line)
    {
        GEOSContextHandle_t h = geos_.handle();
        const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(h, line);
        unsigned int size = 0;
        if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &size))
            return true;
        if (size < 3)
            return false;
        buf_.resize(2 * static_cast<std::size_t>(size));
        if (!GEOSCoordSeq_copyToBuffer_r(h, seq, buf_.data(), 0, 0))
            return true;
        sections_.clear();
        sections_.push_back({0, size - 1});
        while (!sections_.empty()) {
            const auto [i, j] = sections_.back();
            sections_.pop_back();
            if (j <= i + 1)
                continue;
            const double *a = &buf_[2 * i];
            const double *b = &buf_[2 * j];
            double max_distance = -1.0;
            std::size_t furthest = i;
            for (std::size_t k = i + 1; k < j; ++k) {
                const double d = segment_distance(&buf_[2 * k], a, b);
                if (d > max_distance) {
                    max_distance = d;
                    furthest = k;
                }
            }
            if (!(max_distance > limit_))
                return true;
            sections_.push_back({i, furthest});
            sections_.push_back({furthest, j});
        }
        return false;
    }

    const GeosContext &geos_;
    double limit_;
    std::vector<double> buf_;
    std::vector<std::pair<std::size_t, std::size_t>> sections_;
};

} // namespace

void simplify_table(FeatureTable &table, double tolerance, const GeosContext &geos,
                    const RowHook &between_rows)
{
    SimplifyCheck check(geos, tolerance);
    for (std::size_t i = 0; i < table.geoms.size(); ++i) {
        call_row_hook(between_rows, i, table.geoms.size());
        GeomPtr &g = table.geoms[i];
        if (!g || !check.may_change(g.get()))
            continue;
        GEOSGeometry *s = GEOSTopologyPreserveSimplify_r(geos.handle(), g.get(), tolerance);
        if (!s)
            geos.fail(("simplification of row " + std::to_string(i + 1) + " failed").c_str());
        g = make_geom(geos, s);
    }
}

std::string crs_text_form(const std::string &definition, const ProjContext &proj)
{
    PjPtr obj = create_crs(definition, proj);
    std::string epsg = identify_epsg(obj.get(), proj);
    return epsg.empty() ? definition : epsg;
}

void transform_table_to_wgs84(FeatureTable &table, const GeosContext &geos, const ProjContext &proj,
                              const RowHook &between_rows)
{
    if (!table.crs)
        throw ProjError("좌표계가 없어 경위도로 바꿀 수 없습니다");
    // An EPSG name brings the registered datum shift with it (Korean 1985 to
    // WGS 84 moves points by hundreds of metres); a bare .prj text may not.
    const std::string source = crs_text_form(*table.crs, proj);
    if (source != "EPSG:4326") {
        PjPtr op(proj_create_crs_to_crs(proj.get(), source.c_str(), "EPSG:4326", nullptr));
        if (!op)
            throw ProjError("좌표계 '" + source + "'에서 경위도(EPSG:4326)로 바꿀 방법이 없습니다: "
                            + proj_failure(proj, "unknown failure"));
        PjPtr visual(proj_normalize_for_visualization(proj.get(), op.get()));
        if (!visual)
            throw ProjError("경위도(EPSG:4326) 변환의 축 순서를 정할 수 없습니다: "
                            + proj_failure(proj, "unknown failure"));
        Transformer t {visual.get(), geos, {}};
        for (std::size_t i = 0; i < table.geoms.size(); ++i) {
            call_row_hook(between_rows, i, table.geoms.size());
            GeomPtr &g = table.geoms[i];
            if (!g)
                continue;
            try {
                g = t.geometry(g.get());
            } catch (const ProjError &e) {
                throw ProjError(std::to_string(i + 1) + "번째 행: " + e.what());
            }
        }
    }
    table.crs = "EPSG:4326";
}

} // namespace vellaro
