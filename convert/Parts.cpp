// The parts of a table's rows as a map shows them: repaired polygons, their
// outer rings and label points, and the cleaned names.
#include "Parts.h"

#include "OrderedChunks.h"
#include "Unicode.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace vellaro {

namespace {

constexpr std::size_t kMaxNameLength = 15;

// ---------------------------------------------------------------- names

bool is_truthy(ValueRef v)
{
    if (std::holds_alternative<std::monostate>(v))
        return false;
    if (const auto *s = std::get_if<std::string_view>(&v))
        return !s->empty();
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return *i != 0;
    return std::get<double>(v) != 0.0; // true for NaN
}

// Characters removed from both ends: White_Space and the four information
// separators U+001C..U+001F.
bool is_trimmed(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// Invisible characters dropped anywhere: control, format, surrogate, private
// use, unassigned and separators, except the ASCII space.
bool is_dropped(char32_t c)
{
    if (c < 0x80)
        return c < 0x20 || c == 0x7F;
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

// Sets *cut when characters beyond the first kMaxNameLength kept ones were left out.
std::string clean_ascii(std::string_view s, bool *cut)
{
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && is_trimmed(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && is_trimmed(static_cast<unsigned char>(s[end - 1])))
        --end;
    std::string out;
    out.reserve(end - begin + 16);
    std::size_t kept = 0;
    std::size_t i = begin;
    for (; i < end && kept < kMaxNameLength; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (is_dropped(c))
            continue;
        out += static_cast<char>(c);
        ++kept;
    }
    for (; cut && i < end; ++i)
        *cut = *cut || !is_dropped(static_cast<unsigned char>(s[i]));
    return out;
}

std::string clean_unicode(std::string_view s, bool *cut)
{
    std::vector<char32_t> cps;
    cps.reserve(s.size());
    for (std::size_t i = 0; i < s.size();)
        cps.push_back(next_code_point(s, i));
    std::size_t begin = 0;
    std::size_t end = cps.size();
    while (begin < end && is_trimmed(cps[begin]))
        ++begin;
    while (end > begin && is_trimmed(cps[end - 1]))
        --end;
    std::string out;
    std::size_t kept = 0;
    std::size_t i = begin;
    for (; i < end && kept < kMaxNameLength; ++i) {
        const char32_t c = cps[i];
        if (is_dropped(c))
            continue;
        append_utf8(out, c);
        ++kept;
    }
    for (; cut && i < end; ++i)
        *cut = *cut || !is_dropped(cps[i]);
    return out;
}
// ---------------------------------------------------------------- geometry

// A geometry failure inside a row: ends the row (or the centre node) silently.
[[noreturn]] void row_fail(const char *what)
{
    throw GeosError(what);
}

// The sign of the turn a -> b -> c (1 left, -1 right), or 0 when floating
// point cannot tell it for certain (the error bound is generous).
int certain_turn(const double *a, const double *b, const double *c)
{
    const double left = (a[0] - c[0]) * (b[1] - c[1]);
    const double right = (a[1] - c[1]) * (b[0] - c[0]);
    const double det = left - right;
    const double bound = 1e-14 * (std::fabs(left) + std::fabs(right));
    if (det > bound)
        return 1;
    if (det < -bound)
        return -1;
    return 0;
}

// True when segments pq and rs certainly have no point in common.
bool certainly_apart(const double *p, const double *q, const double *r, const double *s)
{
    if (std::max(p[0], q[0]) < std::min(r[0], s[0]) || std::max(r[0], s[0]) < std::min(p[0], q[0])
        || std::max(p[1], q[1]) < std::min(r[1], s[1])
        || std::max(r[1], s[1]) < std::min(p[1], q[1]))
        return true;
    const int r_side = certain_turn(p, q, r);
    if (r_side != 0 && r_side == certain_turn(p, q, s))
        return true;
    const int p_side = certain_turn(r, s, p);
    return p_side != 0 && p_side == certain_turn(r, s, q);
}

// True when two consecutive segments ab and bc certainly meet only at b:
// they turn, or go on forward.
bool certainly_only_touch(const double *a, const double *b, const double *c)
{
    if (certain_turn(a, b, c) != 0)
        return true;
    const double dx = (b[0] - a[0]) * (c[0] - b[0]);
    const double dy = (b[1] - a[1]) * (c[1] - b[1]);
    return dx + dy > 1e-12 * (std::fabs(dx) + std::fabs(dy));
}

// The longest ring that the quick validity test below takes on.
constexpr std::size_t kQuickRingLimit = 64;

// A closed ring of n (x, y) pairs (closing pair included) that is certainly
// simple: no segment of zero length, consecutive segments meet only at their
// shared vertex, other segments not at all. Such a ring is a valid polygon
// shell; false only means the test cannot tell.
bool certainly_simple_ring(const double *xy, std::size_t n)
{
    if (n < 4 || n > kQuickRingLimit + 1 || xy[0] != xy[2 * (n - 1)]
        || xy[1] != xy[2 * (n - 1) + 1])
        return false;
    const std::size_t m = n - 1; // segments; vertex m is vertex 0
    for (std::size_t i = 0; i < 2 * n; ++i)
        if (!std::isfinite(xy[i]))
            return false;
    const auto at = [xy, m](std::size_t i) { return xy + 2 * (i % m); };
    for (std::size_t i = 0; i < m; ++i) {
        if (at(i)[0] == at(i + 1)[0] && at(i)[1] == at(i + 1)[1])
            return false;
        if (!certainly_only_touch(at(i), at(i + 1), at(i + 2)))
            return false;
    }
    for (std::size_t i = 0; i + 2 < m; ++i) {
        const std::size_t last = i == 0 ? m - 1 : m; // segment m - 1 touches segment 0
        for (std::size_t j = i + 2; j < last; ++j)
            if (!certainly_apart(at(i), at(i + 1), at(j), at(j + 1)))
                return false;
    }
    return true;
}

bool is_valid(const GeosContext &ctx, const GEOSGeometry *g)
{
    const char r = GEOSisValid_r(ctx.handle(), g);
    if (r == 2)
        ctx.fail("validity test failed");
    return r == 1;
}

bool is_empty(const GeosContext &ctx, const GEOSGeometry *g)
{
    const char r = GEOSisEmpty_r(ctx.handle(), g);
    if (r == 2)
        ctx.fail("emptiness test failed");
    return r == 1;
}

GeomPtr zero_buffer(const GeosContext &ctx, const GEOSGeometry *g)
{
    GEOSGeometry *b = GEOSBuffer_r(ctx.handle(), g, 0.0, 8);
    if (!b)
        ctx.fail("zero-width buffer failed");
    return make_geom(ctx, b);
}
// Walks the table's polygon parts as the OSM file holds them. All row-level
// state lives here; nothing survives the walk.
class PartWalk
{
public:
    PartWalk(const FeatureTable &table, const std::string &sel_name, const GeosContext &ctx,
             PartSink &sink)
        : table_(table)
        , ctx_(ctx)
        , sink_(sink)
    {
        if (!sel_name.empty())
            name_column_ = table.column_index(sel_name);
    }

    void run() { run(0, table_.row_count()); }

    // Rows [begin, end).
    void run(std::size_t begin, std::size_t end)
    {
        for (std::size_t row = begin; row < end; ++row) {
            try {
                walk_row(row);
            } catch (const GeosError &) {
                // The row ends here; what it has handed on stays.
            }
            sink_.row_done();
        }
    }

private:
    void walk_row(std::size_t row)
    {
        const Shape &shape = table_.geoms[row];
        if (!shape)
            return;
        const GeomPtr owned = shape.to_geos(ctx_);
        const GEOSGeometry *geom = owned.get();
        GeomPtr repaired;
        const bool was_valid = quick_valid(shape) || is_valid(ctx_, geom);
        if (!was_valid) {
            repaired = zero_buffer(ctx_, geom);
            geom = repaired.get();
        }
        if (is_empty(ctx_, geom)) {
            // A row whose rings had no area keeps its label point alone.
            if (const auto point = label_point_alone(shape))
                sink_.label((*point)[0], (*point)[1], row_name(row));
            return;
        }
        const int type = GEOSGeomTypeId_r(ctx_.handle(), geom);
        if (type != GEOS_POLYGON && type != GEOS_MULTIPOLYGON)
            return;
        // The name goes with every centre node of the row; cleaning it only
        // for polygon rows changes nothing, as the clean-up never fails.
        const std::string name = row_name(row);

        if (type == GEOS_POLYGON) {
            walk_part(geom, was_valid, name);
            return;
        }
        const int n = GEOSGetNumGeometries_r(ctx_.handle(), geom);
        if (n < 0)
            ctx_.fail("parts could not be counted");
        for (int i = 0; i < n; ++i) {
            const GEOSGeometry *part = GEOSGetGeometryN_r(ctx_.handle(), geom, i);
            if (!part)
                ctx_.fail("part could not be read");
            // Every polygon of a valid multipolygon is valid itself.
            walk_part(part, was_valid, name);
        }
    }

    // True when `geom` is a polygon without holes whose shell is certainly
    // simple: GEOS would find it valid. False only means GEOS must tell.
    static bool quick_valid(const Shape &shape)
    {
        if (shape.type() != GEOS_POLYGON)
            return false;
        const std::vector<double> &p = shape.packed();
        if (p[1] != 1.0)
            return false;
        const auto size = static_cast<std::size_t>(p[2]);
        if (size < 4 || size > kQuickRingLimit + 1)
            return false;
        return certainly_simple_ring(p.data() + 3, size);
    }

    // The point of a polygon that is one point repeated, as the reader keeps
    // a row whose rings enclose no area (without_flat_rings).
    static std::optional<std::array<double, 2>> label_point_alone(const Shape &shape)
    {
        const std::vector<double> &p = shape.packed();
        if (shape.type() != GEOS_POLYGON || p[1] != 1.0 || p.size() < 5)
            return std::nullopt;
        for (std::size_t i = 3; i < p.size(); i += 2) {
            if (p[i] != p[3] || p[i + 1] != p[4])
                return std::nullopt;
        }
        return std::array<double, 2> {p[3], p[4]};
    }

    // The row's cleaned name, empty for none.
    std::string row_name(std::size_t row) const
    {
        if (!name_column_)
            return {};
        if (*name_column_ >= table_.rows.width())
            return {};
        return clean_name(table_.rows.at(row, *name_column_)).value_or(std::string());
    }

    void walk_part(const GEOSGeometry *part, bool known_valid, const std::string &name)
    {
        GeomPtr repaired;
        if (!known_valid && !is_valid(ctx_, part)) {
            repaired = zero_buffer(ctx_, part);
            part = repaired.get();
        }
        if (is_empty(ctx_, part))
            return;
        const GEOSGeometry *polygon = part;
        const int type = GEOSGeomTypeId_r(ctx_.handle(), part);
        if (type == GEOS_MULTIPOLYGON && GEOSGetNumGeometries_r(ctx_.handle(), part) == 1)
            polygon = GEOSGetGeometryN_r(ctx_.handle(), part, 0);
        else if (type != GEOS_POLYGON)
            row_fail("repaired part is not a single polygon");

        const std::size_t n = read_exterior_ring(polygon);
        if (n < 3)
            return;
        sink_.ring(xy_.data(), n);

        double x = 0;
        double y = 0;
        try {
            centre_point(part, x, y);
        } catch (const GeosError &) {
            return; // the way stays without its centre node
        }
        sink_.label(x, y, name);
    }

    // Copies the exterior ring's (x, y) pairs into xy_; returns their number.
    std::size_t read_exterior_ring(const GEOSGeometry *polygon)
    {
        const GEOSGeometry *ring = GEOSGetExteriorRing_r(ctx_.handle(), polygon);
        if (!ring)
            ctx_.fail("exterior ring could not be read");
        const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(ctx_.handle(), ring);
        if (!seq)
            ctx_.fail("ring coordinates could not be read");
        // A table's shapes hold (x, y) pairs alone.
        unsigned int size = 0;
        if (!GEOSCoordSeq_getSize_r(ctx_.handle(), seq, &size))
            ctx_.fail("ring coordinates could not be read");
        xy_.resize(2 * std::size_t(size));
        if (size && !GEOSCoordSeq_copyToBuffer_r(ctx_.handle(), seq, xy_.data(), 0, 0))
            ctx_.fail("ring coordinates could not be read");
        return size;
    }

    void centre_point(const GEOSGeometry *part, double &x, double &y) const
    {
        GEOSGeometry *p = GEOSPointOnSurface_r(ctx_.handle(), part);
        if (!p)
            ctx_.fail("point on surface failed");
        const GeomPtr point = make_geom(ctx_, p);
        if (!GEOSGeomGetX_r(ctx_.handle(), point.get(), &x)
            || !GEOSGeomGetY_r(ctx_.handle(), point.get(), &y))
            ctx_.fail("point on surface has no coordinates");
    }

    const FeatureTable &table_;
    const GeosContext &ctx_;
    PartSink &sink_;
    std::optional<std::size_t> name_column_;
    std::vector<double> xy_;
};

// The parts of a run of rows, as a PartWalk hands them on, kept to be handed
// on again in the same order.
class PartBatch final : public PartSink
{
public:
    void ring(const double *xy, std::size_t n) override
    {
        xy_.insert(xy_.end(), xy, xy + 2 * n);
        parts_.push_back({n, false, 0.0, 0.0});
    }

    void label(double x, double y, const std::string &name) override
    {
        Part &part = parts_.back();
        part.labelled = true;
        part.x = x;
        part.y = y;
        if (names_.size() <= row_ends_.size())
            names_.resize(row_ends_.size() + 1);
        names_[row_ends_.size()] = name; // one name serves the whole row
    }

    void row_done() override { row_ends_.push_back(parts_.size()); }

    // Hands everything on to `sink`, row by row.
    void replay(PartSink &sink) const
    {
        static const std::string kNoName;
        std::size_t part = 0;
        const double *xy = xy_.data();
        for (std::size_t row = 0; row < row_ends_.size(); ++row) {
            for (; part < row_ends_[row]; ++part) {
                const Part &p = parts_[part];
                sink.ring(xy, p.n);
                xy += 2 * p.n;
                if (p.labelled)
                    sink.label(p.x, p.y, row < names_.size() ? names_[row] : kNoName);
            }
            sink.row_done();
        }
    }

private:
    struct Part
    {
        std::size_t n;
        bool labelled;
        double x;
        double y;
    };
    std::vector<double> xy_;
    std::vector<Part> parts_;
    std::vector<std::size_t> row_ends_; // per row: the end of its parts
    std::vector<std::string> names_; // per row, where a part has a label
};

// Rows a worker takes at a time.
constexpr std::size_t kRowsPerChunk = 1024;

// Walks the rows of `table`, handing each part and the end of each row to
// `sink` on this thread; the parts are worked out on `threads` threads.
void walk_table(const FeatureTable &table, const std::string &sel_name, const GeosContext &geos,
                PartSink &sink, unsigned threads)
{
    const std::size_t rows = table.row_count();
    threads = worker_count(threads);
    if (threads <= 1 || rows <= kRowsPerChunk) {
        PartWalk(table, sel_name, geos, sink).run();
        return;
    }
    const std::size_t chunks = (rows + kRowsPerChunk - 1) / kRowsPerChunk;
    run_ordered_chunks<PartBatch>(
        chunks, threads,
        [&] {
            // Each worker has its own GEOS context; the table's geometries
            // are only read, each row by one worker.
            auto own = std::make_shared<GeosContext>();
            return [&, own](std::size_t chunk) {
                PartBatch batch;
                const std::size_t begin = chunk * kRowsPerChunk;
                PartWalk(table, sel_name, *own, batch)
                    .run(begin, std::min(rows, begin + kRowsPerChunk));
                return batch;
            };
        },
        [&](const PartBatch &batch, std::size_t) { batch.replay(sink); });
}

// Hands the parts on, calling a hook after each row.
class HookedSink final : public PartSink
{
public:
    HookedSink(PartSink &sink, const RowHook &hook, std::size_t rows)
        : sink_(sink)
        , hook_(hook)
        , rows_(rows)
    {
        call_row_hook(hook_, 0, rows_);
    }
    void ring(const double *xy, std::size_t n) override { sink_.ring(xy, n); }
    void label(double x, double y, const std::string &name) override { sink_.label(x, y, name); }
    void row_done() override
    {
        sink_.row_done();
        call_row_hook(hook_, ++done_, rows_);
    }

private:
    PartSink &sink_;
    const RowHook &hook_;
    std::size_t rows_;
    std::size_t done_ = 0;
};
} // namespace

std::optional<std::string> clean_name(ValueRef s, bool *cut)
{
    if (!is_truthy(s))
        return std::nullopt;
    const std::string text = value_text(s);
    return is_ascii(text) ? clean_ascii(text, cut) : clean_unicode(text, cut);
}

std::size_t names_cut(const FeatureTable &table, const std::string &column)
{
    const std::optional<std::size_t> col
        = column.empty() ? std::nullopt : table.column_index(column);
    if (!col || *col >= table.rows.width())
        return 0;
    std::size_t n = 0;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        bool cut = false;
        (void)clean_name(table.rows.at(r, *col), &cut);
        n += cut ? 1 : 0;
    }
    return n;
}
void walk_parts(const FeatureTable &table, const std::string &sel_name, const GeosContext &geos,
                PartSink &sink, const RowHook &between_rows, unsigned threads)
{
    if (!between_rows) {
        walk_table(table, sel_name, geos, sink, threads);
        return;
    }
    HookedSink hooked(sink, between_rows, table.row_count());
    walk_table(table, sel_name, geos, hooked, threads);
}

} // namespace vellaro
