// Generated cadastral data at national scale, written straight to the
// shapefile's three files so that memory stays flat however many parcels.

#include "NationalFixtures.h"

#include "BuiltinRegions.h"
#include "Encoding.h"
#include "GdalHandles.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

namespace vellaro::fixtures {

namespace {

// Parcels per 시/도 in the whole country (thousands), roughly as the cadastral
// statistics have them (about 39 million in all), and a rough extent of the
// 시/도 in degrees. 12 is the merged 전남·광주.
struct ProvinceFigures
{
    const char *code;
    std::uint64_t thousands;
    double west, south, east, north;
};
constexpr ProvinceFigures kProvinceFigures[] = {
    {"11", 1010, 126.76, 37.43, 127.18, 37.70}, // 서울
    {"12", 5830, 125.90, 34.30, 127.85, 35.50}, // 전남광주
    {"26", 780, 128.76, 35.05, 129.30, 35.39}, // 부산
    {"27", 560, 128.35, 35.61, 128.76, 36.25}, // 대구
    {"28", 670, 126.37, 37.35, 126.79, 37.78}, // 인천
    {"30", 220, 127.25, 36.18, 127.56, 36.50}, // 대전
    {"31", 450, 128.96, 35.32, 129.47, 35.72}, // 울산
    {"36", 220, 127.14, 36.43, 127.40, 36.73}, // 세종
    {"41", 4710, 126.38, 36.90, 127.85, 38.28}, // 경기
    {"43", 2580, 127.27, 36.00, 128.65, 37.26}, // 충북
    {"44", 3920, 125.98, 35.98, 127.64, 37.07}, // 충남
    {"47", 5600, 127.80, 35.57, 129.60, 37.55}, // 경북
    {"48", 5040, 127.57, 34.46, 129.23, 35.90}, // 경남
    {"50", 1010, 126.15, 33.19, 126.97, 33.57}, // 제주
    {"51", 2910, 127.09, 37.03, 129.36, 38.62}, // 강원
    {"52", 3470, 126.35, 35.28, 127.93, 36.16}, // 전북
};

constexpr int kEpsg = 5186;
constexpr double kMaxParcelSize = 60.0; // metres
constexpr std::uint64_t kParcelsPerDong = 1500; // at scale 1, before the next 법정동/리
constexpr int kRiPerMyeon = 15;

std::uint64_t splitmix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A number in [0, 1) from the generator.
double unit_draw(std::uint64_t &state)
{
    return static_cast<double>(splitmix(state) >> 11) * 0x1.0p-53;
}

std::uint64_t seed_for(std::uint64_t seed, const std::string &code)
{
    std::uint64_t s = seed * 1000003ULL;
    for (const char c : code)
        s = s * 131 + static_cast<unsigned char>(c);
    return s;
}

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error("national fixtures: " + what);
}

// ---- bytes of the shapefile's three files ----

void put_le32(std::string &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_be32(std::string &b, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_le16(std::string &b, std::uint16_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}

void put_double(std::string &b, double d)
{
    std::uint64_t v = 0;
    std::memcpy(&v, &d, sizeof v);
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct Box
{
    double xmin = HUGE_VAL, ymin = HUGE_VAL, xmax = -HUGE_VAL, ymax = -HUGE_VAL;
    void add(double x, double y)
    {
        xmin = std::min(xmin, x);
        ymin = std::min(ymin, y);
        xmax = std::max(xmax, x);
        ymax = std::max(ymax, y);
    }
};

// The 100-byte header of the .shp and of the .shx.
std::string shp_header(std::uint64_t bytes, const Box &box)
{
    std::string h;
    put_be32(h, 9994);
    for (int i = 0; i < 5; ++i)
        put_be32(h, 0);
    put_be32(h, static_cast<std::uint32_t>(bytes / 2));
    put_le32(h, 1000);
    put_le32(h, 5); // polygon
    const bool empty = box.xmin > box.xmax;
    put_double(h, empty ? 0 : box.xmin);
    put_double(h, empty ? 0 : box.ymin);
    put_double(h, empty ? 0 : box.xmax);
    put_double(h, empty ? 0 : box.ymax);
    for (int i = 0; i < 4; ++i)
        put_double(h, 0);
    return h;
}

struct DbfField
{
    const char *name;
    char type;
    std::uint8_t width;
    std::uint8_t decimals;
};
constexpr std::array<DbfField, 5> kFields = {{
    {"PNU", 'C', 19, 0},
    {"JIBUN", 'C', 20, 0},
    {"BCHK", 'C', 1, 0},
    {"COL_ADM_SE", 'C', 5, 0},
    {"A2", 'N', 12, 2},
}};

std::string dbf_header(std::uint32_t records)
{
    std::uint16_t record_size = 1;
    for (const DbfField &f : kFields)
        record_size = static_cast<std::uint16_t>(record_size + f.width);
    std::string h;
    h.push_back(0x03);
    h.push_back(126); // last update 2026-01-01: a fixed date keeps the bytes the same
    h.push_back(1);
    h.push_back(1);
    put_le32(h, records);
    put_le16(h, static_cast<std::uint16_t>(32 + 32 * kFields.size() + 1));
    put_le16(h, record_size);
    h.append(20, '\0'); // language driver 0, as the cadastral offices leave it
    for (const DbfField &f : kFields) {
        std::string name(f.name);
        name.resize(11, '\0');
        h += name;
        h.push_back(f.type);
        h.append(4, '\0');
        h.push_back(static_cast<char>(f.width));
        h.push_back(static_cast<char>(f.decimals));
        h.append(14, '\0');
    }
    h.push_back(0x0D);
    return h;
}

// `text` left-aligned in a field of `width` bytes (cut when longer).
void put_text(std::string &b, const std::string &text, std::size_t width)
{
    b.append(text, 0, std::min(text.size(), width));
    if (text.size() < width)
        b.append(width - text.size(), ' ');
}

// A buffered output file; the buffer lives as long as the stream.
class OutFile
{
public:
    explicit OutFile(const fs::path &path)
        : buffer_(std::make_unique<char[]>(kBufferSize))
    {
        out_.rdbuf()->pubsetbuf(buffer_.get(), kBufferSize);
        out_.open(path, std::ios::binary | std::ios::trunc);
        if (!out_)
            fail("cannot create " + path_to_utf8(path));
        path_ = path;
    }
    void write(const std::string &bytes)
    {
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        written_ += bytes.size();
    }
    // Writes `bytes` at `offset`, then closes the file; fails if anything went wrong.
    void patch_and_close(std::uint64_t offset, const std::string &bytes)
    {
        out_.seekp(static_cast<std::streamoff>(offset));
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out_.close();
        if (!out_)
            fail("cannot write " + path_to_utf8(path_));
    }
    std::uint64_t written() const { return written_; }

private:
    static constexpr std::size_t kBufferSize = 1 << 20;
    std::unique_ptr<char[]> buffer_;
    std::ofstream out_;
    fs::path path_;
    std::uint64_t written_ = 0;
};

struct CtDestroyer
{
    void operator()(OGRCoordinateTransformationH h) const
    {
        if (h)
            OCTDestroyCoordinateTransformation(h);
    }
};
using CoordinateTransformation = std::unique_ptr<void, CtDestroyer>;

OgrSrs srs_of(int epsg)
{
    OgrSrs srs(OSRNewSpatialReference(nullptr));
    if (!srs || OSRImportFromEPSG(srs.get(), epsg) != OGRERR_NONE)
        fail("unknown EPSG code " + std::to_string(epsg));
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// The province's extent in the output system, in whole metres.
Box projected_extent(const Province &p)
{
    const OgrSrs wgs84 = srs_of(4326);
    const OgrSrs target = srs_of(kEpsg);
    const CoordinateTransformation ct(OCTNewCoordinateTransformation(wgs84.get(), target.get()));
    if (!ct)
        fail("no transformation from EPSG:4326 to EPSG:" + std::to_string(kEpsg));
    double xs[4] = {p.west, p.east, p.west, p.east};
    double ys[4] = {p.south, p.south, p.north, p.north};
    if (!OCTTransform(ct.get(), 4, xs, ys, nullptr))
        fail("cannot place province " + p.code);
    Box box;
    for (int i = 0; i < 4; ++i)
        box.add(std::round(xs[i]), std::round(ys[i]));
    return box;
}

std::string prj_text()
{
    const OgrSrs srs = srs_of(kEpsg);
    char *wkt = nullptr;
    const char *const options[] = {"FORMAT=WKT1_ESRI", nullptr};
    if (OSRExportToWktEx(srs.get(), &wkt, options) != OGRERR_NONE || !wkt) {
        CPLFree(wkt);
        fail("cannot state EPSG:" + std::to_string(kEpsg) + " as ESRI WKT");
    }
    std::string text(wkt);
    CPLFree(wkt);
    return text;
}

bool is_gun(std::string_view name)
{
    constexpr std::string_view gun = "군";
    return name.size() >= gun.size() && name.substr(name.size() - gun.size()) == gun;
}

// What every parcel of the files shares, encoded once.
struct Texts
{
    Texts()
    {
        // Roughly as often as the land categories occur outside the forests.
        for (const char *j :
             {"전", "전", "전", "답", "답", "답", "대", "대", "도", "잡", "구", "천"})
            jimok.push_back(encode_strict(j, Encoding::Cp949));
        forest = encode_strict("임", Encoding::Cp949);
        san = encode_strict("산", Encoding::Cp949);
    }
    std::vector<std::string> jimok;
    std::string forest, san;
};

// The 시군구 of a province as a grid of cells over its extent.
struct CellGrid
{
    std::size_t cols = 1;
    double cell_w = 0, cell_h = 0;
};

CellGrid cell_grid(const Box &extent, std::size_t n)
{
    const double width = extent.xmax - extent.xmin, height = extent.ymax - extent.ymin;
    CellGrid g;
    g.cols = std::max<std::size_t>(
        1,
        static_cast<std::size_t>(std::lround(std::sqrt(static_cast<double>(n) * width / height))));
    const std::size_t rows = (n + g.cols - 1) / g.cols;
    g.cell_w = width / static_cast<double>(g.cols);
    g.cell_h = height / static_cast<double>(rows);
    return g;
}

// Where the parcels of one 시군구 lie: as densely as the whole country's data
// has them, on a patch in the middle of its cell that grows with the scale.
struct Patch
{
    double pitch = 0, size = 0; // parcel to parcel, and a parcel's side
    std::uint64_t per_row = 1;
    double x0 = 0, y0 = 0; // the south-west corner of the first parcel
};

// The patch of the `s`-th 시군구 of `grid` with `count` parcels of the `full`
// the whole country's data has there.
Patch patch_of(const Box &extent, const CellGrid &grid, std::size_t s, std::uint64_t count,
               std::uint64_t full)
{
    const double cell_w = grid.cell_w, cell_h = grid.cell_h;
    Patch p;
    p.pitch = std::sqrt(cell_w * cell_h / static_cast<double>(full));
    p.size = std::min(p.pitch * 0.8, kMaxParcelSize);
    const double fraction = std::sqrt(static_cast<double>(count)
                                      / static_cast<double>(std::max<std::uint64_t>(1, full)));
    p.per_row = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(cell_w * std::min(1.0, fraction) / p.pitch));
    const std::uint64_t patch_rows = (count + p.per_row - 1) / p.per_row;
    const double cell_x = extent.xmin + static_cast<double>(s % grid.cols) * cell_w;
    const std::size_t cell_row = s / grid.cols; // from the north
    const double cell_y = extent.ymax - static_cast<double>(cell_row + 1) * cell_h;
    p.x0 = cell_x + (cell_w - static_cast<double>(p.per_row) * p.pitch) / 2;
    p.y0 = cell_y + (cell_h - static_cast<double>(patch_rows) * p.pitch) / 2;
    return p;
}

// The .shp record, its head included, of parcel number `record` (from 1)
// with the ring `pts` inside `box`.
void put_parcel_shape(std::string &rec, std::uint32_t record, const double (&pts)[9][2],
                      const Box &box)
{
    rec.clear();
    put_be32(rec, record);
    put_be32(rec, (4 + 32 + 4 + 4 + 4 + 9 * 16) / 2);
    put_le32(rec, 5);
    put_double(rec, box.xmin);
    put_double(rec, box.ymin);
    put_double(rec, box.xmax);
    put_double(rec, box.ymax);
    put_le32(rec, 1);
    put_le32(rec, 9);
    put_le32(rec, 0);
    for (const auto &pt : pts) {
        put_double(rec, pt[0]);
        put_double(rec, pt[1]);
    }
}

// The .dbf record of the k-th parcel of 시군구 `code` (`gun`: a 군) of `size`:
// 법정동 (urban) or 읍면 and 리 (a 군), then 산, 본번, 부번. Draws from `state`.
void put_parcel_attributes(std::string &rec, const std::string &code, std::uint64_t k, bool gun,
                           double size, std::uint64_t &state, const Texts &texts)
{
    const std::uint64_t dong = k / kParcelsPerDong;
    const std::uint64_t within = k % kParcelsPerDong;
    unsigned emd = 0, ri = 0;
    if (gun) {
        emd = 250 + static_cast<unsigned>((dong / kRiPerMyeon) * 10 % 740);
        ri = 21 + static_cast<unsigned>(dong % kRiPerMyeon);
    } else {
        emd = 101 + static_cast<unsigned>(dong % 899);
    }
    const bool mountain = unit_draw(state) < 0.07;
    const unsigned main_no = 1 + static_cast<unsigned>(within / 3);
    const unsigned sub_no = static_cast<unsigned>(within % 3);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%s%03u%02u%d%04u%04u", code.c_str(), emd, ri,
                  mountain ? 2 : 1, main_no, sub_no);
    const std::string pnu = digits;
    std::string jibun = mountain ? texts.san : std::string();
    jibun += std::to_string(main_no);
    if (sub_no > 0)
        jibun += "-" + std::to_string(sub_no);
    jibun += mountain ? texts.forest
                      : texts.jimok[static_cast<std::size_t>(
                          unit_draw(state) * static_cast<double>(texts.jimok.size()))];
    std::snprintf(digits, sizeof digits, "%12.2f", size * size);

    rec.assign(1, ' ');
    put_text(rec, pnu, kFields[0].width);
    put_text(rec, jibun, kFields[1].width);
    put_text(rec, "1", kFields[2].width);
    put_text(rec, code, kFields[3].width);
    put_text(rec, digits, kFields[4].width);
}

// Writes one province's file; gives the number of parcels.
std::uint64_t write_province(const fs::path &shp, const Province &p, double scale,
                             std::uint64_t seed, const Texts &texts, const std::string &prj)
{
    const std::uint64_t total = std::llround(static_cast<double>(p.parcels) * scale);
    const std::vector<std::uint64_t> counts = sigungu_shares(p, total, seed);
    const std::vector<std::uint64_t> full = sigungu_shares(p, p.parcels, seed);
    const Box extent = projected_extent(p);
    const std::size_t n = p.sigungu.size();
    const CellGrid grid = cell_grid(extent, n);

    fs::path shx = shp, dbf = shp, prj_path = shp;
    shx.replace_extension(".shx");
    dbf.replace_extension(".dbf");
    prj_path.replace_extension(".prj");
    OutFile shp_out(shp), shx_out(shx), dbf_out(dbf);
    shp_out.write(shp_header(100, Box {}));
    shx_out.write(shp_header(100, Box {}));
    dbf_out.write(dbf_header(0));

    Box all;
    std::uint32_t record = 0;
    std::string shp_rec, shx_rec, dbf_rec;
    for (std::size_t s = 0; s < n; ++s) {
        const std::string &code = p.sigungu[s];
        std::uint64_t state = seed_for(seed, code);
        const std::uint64_t count = counts[s];
        const Patch patch = patch_of(extent, grid, s, count, full[s]);
        const double pitch = patch.pitch, size = patch.size, x0 = patch.x0, y0 = patch.y0;
        const std::uint64_t per_row = patch.per_row;
        const bool gun = is_gun(p.sigungu_names[s]);

        for (std::uint64_t k = 0; k < count; ++k) {
            // Where: a square with a slightly displaced point on each side,
            // clockwise as the format wants an outer ring.
            const double x = x0 + static_cast<double>(k % per_row) * pitch;
            const std::uint64_t parcel_row = k / per_row;
            const double y = y0 + static_cast<double>(parcel_row) * pitch;
            double d[4];
            for (double &v : d)
                v = size * 0.05 * (2 * unit_draw(state) - 1);
            const double pts[9][2] = {{x, y},
                                      {x - d[0], y + size / 2},
                                      {x, y + size},
                                      {x + size / 2, y + size + d[1]},
                                      {x + size, y + size},
                                      {x + size + d[2], y + size / 2},
                                      {x + size, y},
                                      {x + size / 2, y - d[3]},
                                      {x, y}};
            Box box;
            for (const auto &pt : pts)
                box.add(pt[0], pt[1]);
            all.add(box.xmin, box.ymin);
            all.add(box.xmax, box.ymax);

            put_parcel_shape(shp_rec, ++record, pts, box);
            shx_rec.clear();
            put_be32(shx_rec, static_cast<std::uint32_t>(shp_out.written() / 2));
            put_be32(shx_rec, static_cast<std::uint32_t>(shp_rec.size() / 2 - 4));
            shp_out.write(shp_rec);
            shx_out.write(shx_rec);
            put_parcel_attributes(dbf_rec, code, k, gun, size, state, texts);
            dbf_out.write(dbf_rec);
        }
    }
    dbf_out.write(std::string(1, '\x1A'));
    const std::uint64_t shp_bytes = shp_out.written(), shx_bytes = shx_out.written();
    shp_out.patch_and_close(0, shp_header(shp_bytes, all));
    shx_out.patch_and_close(0, shp_header(shx_bytes, all));
    dbf_out.patch_and_close(0, dbf_header(record));

    std::ofstream prj_out(prj_path, std::ios::binary | std::ios::trunc);
    prj_out << prj;
    prj_out.close();
    if (!prj_out)
        fail("cannot write " + path_to_utf8(prj_path));
    return record;
}

} // namespace

std::vector<Province> national_provinces()
{
    std::map<std::string, const ProvinceFigures *> figures;
    for (const ProvinceFigures &f : kProvinceFigures)
        figures.emplace(f.code, &f);

    std::vector<const BuiltinRegion *> districts;
    std::vector<Province> out;
    for (const BuiltinRegion &r : builtin_regions()) {
        if (!r.current)
            continue;
        if (r.code.size() == 2) {
            const auto it = figures.find(std::string(r.code));
            if (it == figures.end())
                fail("no parcel figures for 시/도 " + std::string(r.code));
            Province p;
            p.code = r.code;
            p.name = r.name;
            p.parcels = it->second->thousands * 1000;
            p.west = it->second->west;
            p.south = it->second->south;
            p.east = it->second->east;
            p.north = it->second->north;
            out.push_back(std::move(p));
        } else if (r.code.size() == 5) {
            districts.push_back(&r);
        }
    }
    // A city that has 구 of its own (경기도 수원시) holds no parcels itself: its
    // 구 (경기도 수원시 장안구) do.
    for (const BuiltinRegion *d : districts) {
        const std::string prefix = std::string(d->name) + " ";
        const bool parent
            = std::any_of(districts.begin(), districts.end(), [&](const BuiltinRegion *o) {
                  return o->name.substr(0, prefix.size()) == prefix;
              });
        if (parent)
            continue;
        for (Province &p : out) {
            if (d->code.substr(0, 2) == p.code) {
                p.sigungu.emplace_back(d->code);
                p.sigungu_names.emplace_back(d->name);
            }
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Province &a, const Province &b) { return a.code < b.code; });
    for (Province &p : out) {
        if (p.sigungu.empty())
            fail("no 시군구 under 시/도 " + p.code);
        // Keep names beside their codes while ordering both.
        std::vector<std::size_t> order(p.sigungu.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return p.sigungu[a] < p.sigungu[b]; });
        std::vector<std::string> codes, names;
        for (const std::size_t i : order) {
            codes.push_back(p.sigungu[i]);
            names.push_back(p.sigungu_names[i]);
        }
        p.sigungu = std::move(codes);
        p.sigungu_names = std::move(names);
    }
    return out;
}

std::vector<std::uint64_t> sigungu_shares(const Province &p, std::uint64_t total,
                                          std::uint64_t seed)
{
    std::vector<double> weights;
    double sum = 0;
    for (const std::string &code : p.sigungu) {
        std::uint64_t state = seed_for(seed, "share" + code);
        weights.push_back(0.5 + unit_draw(state));
        sum += weights.back();
    }
    std::vector<std::uint64_t> shares;
    double cumulative = 0;
    std::uint64_t given = 0;
    for (const double w : weights) {
        cumulative += w;
        const auto upto
            = static_cast<std::uint64_t>(std::floor(static_cast<double>(total) * cumulative / sum));
        const std::uint64_t upto_clamped = std::min(upto, total);
        shares.push_back(std::max<std::uint64_t>(1, upto_clamped - std::min(given, upto_clamped)));
        given = std::max(given, upto_clamped);
    }
    return shares;
}

std::vector<NationalFile> write_national_fixtures(const fs::path &dir, const NationalOptions &opt)
{
    // Above 1.5 the largest file's .shp would pass the 2 GB that shapefile readers take.
    if (!(opt.scale > 0) || opt.scale > 1.5)
        fail("the scale must lie above 0 and at most 1.5");
    std::vector<Province> chosen;
    const std::vector<Province> all = national_provinces();
    for (const Province &p : all) {
        if (opt.provinces.empty()
            || std::find(opt.provinces.begin(), opt.provinces.end(), p.code) != opt.provinces.end())
            chosen.push_back(p);
    }
    for (const std::string &code : opt.provinces) {
        if (std::none_of(all.begin(), all.end(), [&](const Province &p) { return p.code == code; }))
            fail("no current 시/도 has the code " + code);
    }
    fs::create_directories(dir);
    const Texts texts;
    const std::string prj = prj_text();
    std::vector<NationalFile> written;
    for (const Province &p : chosen) {
        NationalFile f;
        f.shp = dir / ("LSMD_CONT_LDREG_" + p.code + ".shp");
        f.province = p.code;
        f.parcels = write_province(f.shp, p, opt.scale, opt.seed, texts, prj);
        f.sigungu = p.sigungu.size();
        written.push_back(std::move(f));
    }
    return written;
}

} // namespace vellaro::fixtures
