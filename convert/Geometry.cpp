// Simplification and reprojection of a whole table (GEOS, PROJ).
#include "Geometry.h"

#include "OrderedChunks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <thread>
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

// Moves every point of a shape from the operation's source to its target, in place.
struct Transformer
{
    PJ *op;

    void shape(Shape &g) const
    {
        g.for_each_run([this](double *xy, std::size_t n, int) { run(xy, n); });
    }

    void run(double *xy, std::size_t count) const
    {
        if (count == 0)
            return;
        proj_trans_generic(op, PJ_FWD, xy, 2 * sizeof(double), count, xy + 1, 2 * sizeof(double),
                           count, nullptr, 0, 0, nullptr, 0, 0);
        for (std::size_t i = 0; i < 2 * count; ++i) {
            if (!std::isfinite(xy[i]) || xy[i] == HUGE_VAL)
                throw ProjError("좌표를 경위도(EPSG:4326)로 바꿀 수 없습니다. 좌표가 고른 "
                                "좌표계의 범위 밖에 있습니다 (도형의 "
                                + std::to_string(i / 2 + 1) + "번째 점)");
        }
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
    explicit SimplifyCheck(double tolerance)
        // A hair of slack: anything near the tolerance goes to GEOS.
        : limit_(tolerance + std::fabs(tolerance) * 1e-9)
    {
    }

    bool may_change(const Shape &g)
    {
        bool may = false;
        g.for_each_run([&](const double *xy, std::size_t n, int kind) {
            if (!may && kind != GEOS_POINT)
                may = line_may_change(xy, n);
        });
        return may;
    }

private:
    bool line_may_change(const double *xy, std::size_t size)
    {
        if (size < 3)
            return false;
        sections_.clear();
        sections_.push_back({0, size - 1});
        while (!sections_.empty()) {
            const auto [i, j] = sections_.back();
            sections_.pop_back();
            if (j <= i + 1)
                continue;
            const double *a = &xy[2 * i];
            const double *b = &xy[2 * j];
            double max_distance = -1.0;
            std::size_t furthest = i;
            for (std::size_t k = i + 1; k < j; ++k) {
                const double d = segment_distance(&xy[2 * k], a, b);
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

    double limit_;
    std::vector<std::pair<std::size_t, std::size_t>> sections_;
};

// Rows a worker takes at a time in the steps below.
constexpr std::size_t kRowsPerChunk = 4096;

// Runs `work(state, begin, end)` over the rows [0, rows) in chunks on
// `threads` threads, each with the state `new_state()` makes on it. The hook
// sees the rows done on this thread, chunk after chunk; what a chunk throws
// is thrown here in row order, so the first failing row is the one named.
template<class NewState, class Work>
void for_row_chunks(std::size_t rows, unsigned threads, const RowHook &between_rows,
                    const NewState &new_state, const Work &work)
{
    if (between_rows)
        between_rows(0, rows);
    const std::size_t chunks = (rows + kRowsPerChunk - 1) / kRowsPerChunk;
    run_ordered_chunks<bool>(
        chunks, worker_count(threads),
        [&] {
            std::shared_ptr state = new_state();
            return [&work, state](std::size_t chunk) {
                const std::size_t begin = chunk * kRowsPerChunk;
                work(*state, begin, begin + kRowsPerChunk);
                return true;
            };
        },
        [&](bool, std::size_t chunk) {
            if (between_rows)
                between_rows(std::min(rows, (chunk + 1) * kRowsPerChunk), rows);
        });
}

// One thread's share of the simplification.
struct SimplifyWorker
{
    explicit SimplifyWorker(double tolerance)
        : check(tolerance)
    {
    }
    GeosContext geos; // this thread's own, let go before the thread ends
    SimplifyCheck check;
};

PjPtr operation_to_wgs84(const std::string &source, const ProjContext &proj)
{
    PjPtr op(proj_create_crs_to_crs(proj.get(), source.c_str(), "EPSG:4326", nullptr));
    if (!op)
        throw ProjError("좌표계 '" + source + "'에서 경위도(EPSG:4326)로 바꿀 방법이 없습니다: "
                        + proj_failure(proj, "unknown failure"));
    PjPtr visual(proj_normalize_for_visualization(proj.get(), op.get()));
    if (!visual)
        throw ProjError("경위도(EPSG:4326) 변환의 축 순서를 정할 수 없습니다: "
                        + proj_failure(proj, "unknown failure"));
    return visual;
}

// A worker thread's own transformation (PROJ objects are not shared between
// threads): the calling thread's context and its kept operation, or a
// context and operation of the worker's own, let go before the thread ends.
struct TransformWorker
{
    std::unique_ptr<ProjContext> own_context;
    PjPtr own_op;
    Transformer transformer {nullptr};
};

} // namespace

void simplify_table(FeatureTable &table, double tolerance, const RowHook &between_rows,
                    unsigned threads)
{
    for_row_chunks(
        table.geoms.size(), threads, between_rows,
        [tolerance] { return std::make_shared<SimplifyWorker>(tolerance); },
        [&table, tolerance](SimplifyWorker &w, std::size_t begin, std::size_t end) {
            end = std::min(end, table.geoms.size());
            for (std::size_t i = begin; i < end; ++i) {
                Shape &g = table.geoms[i];
                if (!g || !w.check.may_change(g))
                    continue;
                const GeomPtr before = g.to_geos(w.geos);
                GEOSGeometry *s
                    = GEOSTopologyPreserveSimplify_r(w.geos.handle(), before.get(), tolerance);
                if (!s)
                    w.geos.fail(
                        ("simplification of row " + std::to_string(i + 1) + " failed").c_str());
                const GeomPtr after = make_geom(w.geos, s);
                g = Shape::from_geos(w.geos, after.get());
            }
        });
}

std::string crs_text_form(const std::string &definition, const ProjContext &proj)
{
    PjPtr obj = create_crs(definition, proj);
    std::string epsg = identify_epsg(obj.get(), proj);
    return epsg.empty() ? definition : epsg;
}

void transform_table_to_wgs84(FeatureTable &table, const ProjContext &proj,
                              const RowHook &between_rows, unsigned threads)
{
    if (!table.crs)
        throw ProjError("좌표계가 없어 경위도로 바꿀 수 없습니다");
    // An EPSG name brings the registered datum shift with it (Korean 1985 to
    // WGS 84 moves points by hundreds of metres); a bare .prj text may not.
    const std::string source = crs_text_form(*table.crs, proj);
    if (source != "EPSG:4326") {
        // Made here, before any work, so that a system without a way to
        // WGS 84 fails at once.
        PJ *const calling_op = proj.kept("to WGS 84 from " + source,
                                         [&] { return operation_to_wgs84(source, proj); });
        const std::thread::id calling_thread = std::this_thread::get_id();
        for_row_chunks(
            table.geoms.size(), threads, between_rows,
            [&] {
                auto w = std::make_shared<TransformWorker>();
                if (std::this_thread::get_id() == calling_thread) {
                    w->transformer.op = calling_op;
                } else {
                    w->own_context = std::make_unique<ProjContext>();
                    w->own_op = operation_to_wgs84(source, *w->own_context);
                    w->transformer.op = w->own_op.get();
                }
                return w;
            },
            [&table](const TransformWorker &w, std::size_t begin, std::size_t end) {
                const Transformer &t = w.transformer;
                end = std::min(end, table.geoms.size());
                for (std::size_t i = begin; i < end; ++i) {
                    try {
                        t.shape(table.geoms[i]);
                    } catch (const ProjError &e) {
                        throw ProjError(std::to_string(i + 1) + "번째 행: " + e.what());
                    }
                }
            });
    }
    table.crs = "EPSG:4326";
}

} // namespace vellaro
