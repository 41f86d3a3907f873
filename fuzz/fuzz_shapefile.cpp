// Shapefile reading through the program's reader, then the simplification
// that comes next in a conversion. Input: a header of five little-endian
// 32-bit lengths (.shp, .shx, .dbf, .prj, .cpg; 0 leaves that file out) and
// one byte for the encoding choice (0 "Auto", 1 utf-8, 2 cp949, 3 euc-kr),
// then the files' bytes in that order.
// Properties: the reader fails only with its own error types; what it gives
// is a consistent table of valid UTF-8 text with finite coordinates inside
// the limits of its reference system, one row per .dbf record not marked
// deleted, records that fill the .dbf without a shift, every .shp
// record where its .shx entry says and a reference system where there is a
// .prj and rings that enclose area; the simplification ends.

#include "CoordinateCheck.h"
#include "Encoding.h"
#include "FeatureTable.h"
#include "FuzzCheck.h"
#include "Geometry.h"
#include "RingNesting.h"
#include "ShapefileFiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <unistd.h>

using namespace vellaro;

namespace {

constexpr std::size_t kParts = 5;
const char *const kExtensions[kParts] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};

// One folder for the whole fuzzing process, on a memory file system where
// there is one; removed when the process ends (kept alive until then).
const fs::path &work_dir()
{
    static const fs::path *const dir = [] {
        std::error_code ec;
        const fs::path shm("/dev/shm");
        const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
        auto *d = new fs::path(base / ("vellaro_fuzz_shapefile_" + std::to_string(::getpid())));
        fs::create_directories(*d);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(work_dir(), ignored);
        });
        return d;
    }();
    return *dir;
}

std::uint32_t read_le32(const std::uint8_t *p)
{
    return std::uint32_t {p[0]} | (std::uint32_t {p[1]} << 8) | (std::uint32_t {p[2]} << 16)
        | (std::uint32_t {p[3]} << 24);
}

void check_table(const FeatureTable &t, const ReadReport &report, const GeosContext & /*geos*/)
{
    FUZZ_CHECK(t.rows.size() == t.geoms.size());
    FUZZ_CHECK(t.columns.size() == t.column_types.size());
    FUZZ_CHECK(report.rows_without_geometry <= t.row_count());
    for (const std::string &c : t.columns)
        FUZZ_CHECK(is_valid_in(c, Encoding::Utf8) && c != "geometry");
    FUZZ_CHECK(t.rows.empty() || t.rows.width() == t.columns.size());
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        for (std::size_t c = 0; c < t.rows.width(); ++c) {
            const ValueRef v = t.rows.at(r, c);
            if (const auto *s = std::get_if<std::string_view>(&v))
                FUZZ_CHECK(is_valid_in(*s, Encoding::Utf8));
        }
    }
    // No ring without area is left (a row left with none is its label point
    // repeated).
    for (const Shape &g : t.geoms) {
        std::size_t count = 0;
        if (without_flat_rings(g, count))
            FUZZ_CHECK(g.type() == GEOS_POLYGON && g.packed().size() == 11);
    }
    const CoordinateLimits limits = t.crs ? coordinate_limits(*t.crs) : coordinate_limits(nullptr);
    if (const auto b = t.total_bounds()) {
        for (const double v : {b->minx, b->maxx})
            FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= limits.max_abs_x);
        for (const double v : {b->miny, b->maxy})
            FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= limits.max_abs_y);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr std::size_t kHeader = 4 * kParts + 1;
    if (size < kHeader)
        return 0;
    const fs::path shp = work_dir() / "f.shp";
    std::size_t at = kHeader;
    for (std::size_t i = 0; i < kParts; ++i) {
        fs::path part = shp;
        part.replace_extension(kExtensions[i]);
        const std::size_t length = std::min<std::size_t>(read_le32(data + 4 * i), size - at);
        std::error_code ec;
        fs::remove(part, ec);
        if (length == 0 && i != 0)
            continue;
        std::ofstream(part, std::ios::binary)
            .write(reinterpret_cast<const char *>(data + at), static_cast<std::streamsize>(length));
        at += length;
    }
    ReadOptions opts;
    const std::uint8_t choice = data[4 * kParts] % 4;
    opts.encoding = choice == 0 ? std::nullopt
        : choice == 1           ? std::optional(Encoding::Utf8)
        : choice == 2           ? std::optional(Encoding::Cp949)
                                : std::optional(Encoding::EucKr);

    const GeosContext &geos = GeosContext::thread_local_instance();
    FeatureTable table;
    ReadReport report;
    try {
        table = read_shapefile(shp, opts, geos, &report);
    } catch (const ShapefileError &) {
        return 0;
    } catch (const DecodeError &) {
        return 0;
    }
    check_table(table, report, geos);
    // What the reader accepted agrees with the files' own headers: every
    // record of the .dbf not marked deleted became a row, the records fill
    // the file without a shift, and a .prj gave a reference system.
    if (const auto dbf = existing_companion(shp, ".dbf")) {
        const auto header = read_dbf_header(*dbf);
        FUZZ_CHECK(header.has_value());
        const DbfRecordMarks marks = read_dbf_record_marks(*dbf, *header);
        FUZZ_CHECK(!marks.first_bad && dbf_size_fault(*dbf, *header).empty());
        FUZZ_CHECK(header->record_count == table.row_count() + marks.deleted);
    }
    if (existing_companion(shp, ".prj"))
        FUZZ_CHECK(table.crs.has_value());
    // Every shape was found where the .shx says it is.
    if (const auto shx = existing_companion(shp, ".shx"))
        FUZZ_CHECK(!first_misaligned_record(shp, *shx));
    if (opts.encoding)
        FUZZ_CHECK(report.encoding == *opts.encoding);
    // The step that crashed or never ended on hostile coordinates.
    try {
        simplify_table(table, 0.00001);
    } catch (const GeosError &) {
    }
    return 0;
}
