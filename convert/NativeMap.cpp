// The built-in map engine: its input from the parts, the tag mapping and the build.
#include "NativeMap.h"

#include "Cadastre.h"
#include "Memory.h"

#include "NumberFormat.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ios>
#include <system_error>

namespace vellaro {

double osm_degrees(double v)
{
    // Quick answer where v * 1e7 is clearly not near a half (the product's
    // own rounding error is far below the margin); the text otherwise.
    const double scaled = v * 1e7;
    if (std::abs(scaled) < 2147483648.0) {
        const double fraction = std::abs(scaled - std::trunc(scaled));
        if (std::abs(fraction - 0.5) > 1e-6)
            return std::round(scaled) / 1e7;
    }
    // The digits of the OSM file's number without its point are the value in
    // units of 1e-7 degree; Java reads the text back as that quotient.
    char text[kCoordMaxChars];
    const char *end = write_coord(text, v);
    char digits[32];
    std::size_t n = 0;
    for (const char *p = text; p != end; ++p) {
        if (*p == '.')
            continue;
        if (n == sizeof digits)
            return v; // far outside any map; nothing to keep exact
        digits[n++] = *p;
    }
    long long units = 0;
    const auto r = std::from_chars(digits, digits + n, units);
    if (r.ec != std::errc())
        return v;
    return static_cast<double>(units) / 1e7;
}

MapInputBuilder::MapInputBuilder(const TagPair &line_style, const TagPair &point_style)
{
    input_.tags = {{line_style.key, line_style.value}, {point_style.key, point_style.value}};
    // The lot style's points carry their land category too: tag 2 + its index.
    if (carries_land_category(point_style)) {
        for (const std::string &code : land_category_codes())
            input_.tags.push_back({std::string(kLandCategoryKey), code});
    }
}

void MapInputBuilder::ring(const double *xy, std::size_t n)
{
    lat_.resize(n);
    lon_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        lon_[i] = osm_degrees(xy[2 * i]);
        lat_[i] = osm_degrees(xy[2 * i + 1]);
    }
    input_.add_way(lat_.data(), lon_.data(), n, 0);
    input_.way_id.push_back(next_way_++);
    next_node_ += static_cast<std::int64_t>(n);
}

void MapInputBuilder::expect(std::size_t rows, std::size_t points)
{
    // Room made once: growing by doubling would hold the old and the new
    // copy of the largest arrays at the same time.
    input_.way_lat.reserve(points);
    input_.way_lon.reserve(points);
    input_.way_start.reserve(rows + 1);
    input_.way_tag.reserve(rows);
    input_.way_id.reserve(rows);
    input_.pois.reserve(rows);
}

void MapInputBuilder::label(double x, double y, const std::string &name)
{
    mapwriter::MapInput::Poi poi {osm_degrees(y), osm_degrees(x), 1, name, next_node_++};
    if (input_.tags.size() > 2 && !name.empty()) {
        if (const std::optional<std::string> code = land_category_of(name)) {
            const std::vector<std::string> &codes = land_category_codes();
            poi.second_tag = static_cast<std::uint16_t>(
                2 + (std::find(codes.begin(), codes.end(), *code) - codes.begin()));
        }
    }
    input_.pois.push_back(std::move(poi));
}

namespace {

[[noreturn]] void mapping_fail(const std::string &source, const std::string &why)
{
    throw mapwriter::MapWriteError("태그 매핑 파일을 읽을 수 없습니다 (" + source + "): " + why);
}

int zoom_attribute(const QXmlStreamAttributes &a, const char *name, int fallback)
{
    if (!a.hasAttribute(QLatin1String(name)))
        return fallback;
    bool ok = false;
    const int z = a.value(QLatin1String(name)).toInt(&ok);
    return ok ? z : fallback;
}

} // namespace

namespace {

mapwriter::TagRules parse_tag_rules(QXmlStreamReader &xml, const std::string &source)
{
    mapwriter::TagRules rules;
    int default_zoom = 127;
    std::vector<mapwriter::TagRule> *section = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && (xml.name() == u"ways" || xml.name() == u"pois"))
            section = nullptr;
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"tag-mapping") {
            default_zoom = zoom_attribute(a, "default-zoom-appear", default_zoom);
        } else if (xml.name() == u"ways") {
            section = &rules.ways;
        } else if (xml.name() == u"pois") {
            section = &rules.pois;
        } else if (xml.name() == u"osm-tag" && section) {
            if (a.value(QLatin1String("enabled")) == u"false")
                continue;
            mapwriter::TagRule rule {a.value(QLatin1String("key")).toString().toStdString(),
                                     a.value(QLatin1String("value")).toString().toStdString(),
                                     zoom_attribute(a, "zoom-appear", default_zoom)};
            // A tag that is kept but not drawn never places an object by itself.
            if (a.value(QLatin1String("renderable")) == u"false")
                rule.zoom_appear = 127;
            section->push_back(std::move(rule));
        }
    }
    if (xml.hasError())
        mapping_fail(source, xml.errorString().toStdString());
    return rules;
}

} // namespace

mapwriter::TagRules read_tag_rules(const fs::path &mapping_file)
{
    QFile file(QString::fromStdString(path_to_utf8(mapping_file)));
    if (!file.open(QIODevice::ReadOnly))
        mapping_fail(path_to_utf8(mapping_file), "파일을 열 수 없습니다");
    QXmlStreamReader xml(&file);
    return parse_tag_rules(xml, path_to_utf8(mapping_file));
}

mapwriter::TagRules tag_rules_of(const std::string &mapping_text)
{
    QXmlStreamReader xml(QByteArray::fromStdString(mapping_text));
    return parse_tag_rules(xml, "이번 작업의 매핑");
}

bool build_map_builtin(const MapBuildInputs &in, const mapwriter::MapInput &input, RunContext &ctx,
                       double progress_from, unsigned threads)
{
    try {
        return build_map_builtin(in, input, read_tag_rules(in.run_mapping), ctx, progress_from,
                                 threads);
    } catch (const mapwriter::MapWriteError &e) {
        ctx.log(std::string("❌ [실패] 지도 생성: ") + e.what(), LogTag::Error);
        return false;
    }
}

bool build_map_builtin(const MapBuildInputs &in, const mapwriter::MapInput &input,
                       const mapwriter::TagRules &rules, RunContext &ctx, double progress_from,
                       unsigned threads)
{
    remove_stale_map(in.final_map_path);
    mapwriter::MapOptions options;
    options.threads = threads;
    // The writer removes an unfinished map itself; once it has written a
    // tile, the map it removes is one the log names.
    bool map_begun = false;
    options.progress = [&](double f) {
        map_begun = true;
        ctx.progress.within_item(progress_from + (1.0 - progress_from) * f);
        return !ctx.stop_requested();
    };
    options.stop_asked = [&] { return ctx.stop_requested(); };
    const auto note_removed = [&] {
        std::error_code ec;
        if (map_begun && !fs::exists(in.final_map_path, ec))
            ctx.removed_files.push_back(in.final_map_path);
    };
    mapwriter::MapStats stats;
    try {
        stats = mapwriter::write_map(in.final_map_path, input, rules, options, ctx.geos);
    } catch (const mapwriter::MapWriteCancelled &) {
        note_removed();
        throw RunStopped {};
    } catch (const mapwriter::MapWriteError &e) {
        note_removed();
        ctx.log(std::string("❌ [실패] 지도 생성: ") + e.what(), LogTag::Error);
        return false;
    } catch (const std::ios_base::failure &e) {
        note_removed();
        ctx.log("❌ [실패] 지도 파일을 쓸 수 없습니다: " + path_to_utf8(in.final_map_path)
                    + ". 폴더에 쓸 수 있는지, 디스크에 빈 곳이 있는지 확인하세요. (" + e.what()
                    + ")",
                LogTag::Error);
        return false;
    }
    ctx.progress.within_item(1.0);
    // The writer's memory goes back before the read-back takes its own, when
    // there is much of it.
    if (input.way_count() >= 200000)
        release_free_memory();
    // The writer's own tally is what the tile assignment gave; the read-back
    // shows whether the file holds it.
    const mapwriter::MapExpectation expected {&input, &rules, &stats.tile_tally, true};
    try {
        return judge_map_file(in.final_map_path, &expected, ctx.log_fn(),
                              [&] { return !ctx.stop_requested(); })
            == MapVerdict::Verified;
    } catch (const mapwriter::MapCheckStopped &) {
        std::error_code ec;
        fs::remove(in.final_map_path, ec); // not verified
        ctx.removed_files.push_back(in.final_map_path);
        throw RunStopped {};
    }
}

} // namespace vellaro
