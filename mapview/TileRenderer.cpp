// Drawing a tile: reading its base tiles, matching the theme, painting shapes and labels.

#include "TileRenderer.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace vellaro::mapview {

namespace {

using mapwriter::ReadTile;
using mapwriter::ReadWay;

// Shapes further than this outside a tile cannot reach into it with any stroke.
constexpr double kCullMargin = 64;
// Layers are clamped to 0 to 10, so an object with a value outside is drawn with the nearest
// layer.
constexpr int kLayers = 11;
// Text wider than this takes several lines in the Mapsforge renderer (0.7 of a tile).
constexpr int kMaxTextWidth = 179;

// Web Mercator from microdegrees to pixels, relative to the tile's top left corner. Adding ox and
// oy back gives pixels of the whole map, the form labels are kept in.
struct Projection
{
    double size = 0, ox = 0, oy = 0; // map size and tile origin, pixels

    // Longitude -180 falls on 0, 0 on half the map size and 180 on the full size, before the
    // tile's origin is taken off.
    double x(std::int32_t micro_lon) const { return (micro_lon / 1e6 + 180.0) / 360.0 * size - ox; }
    double y(std::int32_t micro_lat) const
    {
        const double s = std::sin(micro_lat / 1e6 * (M_PI / 180.0));
        const double p = (0.5 - std::log((1.0 + s) / (1.0 - s)) / (4.0 * M_PI)) * size;
        // Towards the poles the logarithm grows without bound; the clamp holds such points at the
        // map's upper or lower edge.
        return std::clamp(p, 0.0, size) - oy;
    }
};

// One painting step. An area or circle makes two of them, fill and then stroke, with the same
// layer and level. ins points into the theme, which has to outlive the shape.
struct Shape
{
    int layer = 0, level = 0;
    const Instruction *ins = nullptr;
    bool fill = false; // an area's fill; otherwise its (or a line's) stroke
    QPainterPath path;
    QPointF centre; // circles
};

Qt::PenCapStyle qt_cap(Cap c)
{
    return c == Cap::Butt ? Qt::FlatCap : c == Cap::Square ? Qt::SquareCap : Qt::RoundCap;
}

// A width of 0 gets no dashes, since the pattern is found by dividing by the width.
QPen stroke_pen(const QColor &color, float width, Cap cap, const std::vector<float> &dashes)
{
    QPen pen(color, width, Qt::SolidLine, qt_cap(cap), Qt::RoundJoin);
    if (!dashes.empty() && width > 0) {
        QList<qreal> pattern;
        // Qt counts dashes in pen widths; an odd list repeats to an even one.
        const int n = dashes.size() % 2 ? 2 * int(dashes.size()) : int(dashes.size());
        // For dashes {10, 5, 2} and width 2 the pattern is 5, 2.5, 1, 5, 2.5, 1. The floor of
        // 0.001 keeps a zero entry from giving a dash of no length.
        for (int i = 0; i < n; ++i)
            pattern.push_back(std::max(dashes[i % dashes.size()], 0.001f) / width);
        pen.setDashPattern(pattern);
    }
    return pen;
}

void paint_shape(QPainter &p, const Shape &s, float scale)
{
    const Instruction &i = *s.ins;
    // The painter keeps its pen and brush from the shape before, so both are cleared; otherwise a
    // circle's fill would also get the previous outline.
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::NoPen);
    switch (i.kind) {
    case Instruction::Kind::Line: {
        const float w = i.line.width * (i.line.scaled ? scale : 1.0f);
        p.setPen(stroke_pen(i.line.stroke, w, i.line.cap, i.line.dashes));
        p.drawPath(s.path);
        break;
    }
    case Instruction::Kind::Area:
        // A fully transparent half is skipped. That is the usual case for areas, whose fill and
        // stroke are both transparent unless the theme sets them.
        if (s.fill ? i.area.fill.alpha() == 0 : i.area.stroke.alpha() == 0)
            break;
        if (s.fill) {
            p.fillPath(s.path, i.area.fill);
        } else {
            p.setPen(stroke_pen(i.area.stroke, i.area.stroke_width * scale, Cap::Round, {}));
            p.drawPath(s.path);
        }
        break;
    case Instruction::Kind::Circle: {
        const CircleStyle &c = i.circle;
        // scale-radius governs the outline as well as the radius: both grow with the zoom or
        // neither does.
        const float r = c.radius * (c.scale_radius ? scale : 1.0f);
        if (s.fill) {
            p.setBrush(c.fill);
        } else {
            p.setPen(QPen(c.stroke, c.stroke_width * (c.scale_radius ? scale : 1.0f)));
        }
        p.drawEllipse(s.centre, r, r);
        break;
    }
    // Captions go to the list of candidates as labels and do not become shapes.
    case Instruction::Kind::Caption:
        break;
    }
}

// An empty result means no label. This covers a key not handled here, a missing name and "ele" on
// an object without an elevation, such as a way, for which the caller passes none.
std::string text_for(const CaptionStyle &c, std::string_view name, std::string_view house,
                     std::string_view ref, const std::optional<std::int32_t> &ele)
{
    if (c.key == "name")
        return std::string(name);
    if (c.key == "addr:housenumber")
        return std::string(house);
    if (c.key == "ref")
        return std::string(ref);
    if (c.key == "ele" && ele)
        return std::to_string(*ele);
    return {};
}

// The rows of objects the reader hands out at a query zoom: the first n.
std::pair<std::size_t, std::size_t> objects_up_to(const ReadTile &t, std::size_t row)
{
    // Objects are stored row after row, so a zoom's share is a prefix: with row_ways {2, 3, 4} and
    // row 1 the first 5 ways are taken. row_ways is expected to be as long as row_pois, which
    // bounds the loop. The final min keeps the counts within the decoded lists.
    std::size_t pois = 0, ways = 0;
    for (std::size_t r = 0; r <= row && r < t.row_pois.size(); ++r) {
        pois += t.row_pois[r];
        ways += t.row_ways[r];
    }
    return {std::min(pois, t.pois.size()), std::min(ways, t.ways.size())};
}

} // namespace

// make_label measures with this font and draw_labels paints with it; both must pass the same style
// and size, or the box no longer fits the text.
QFont caption_font(const CaptionStyle &s, int pixels)
{
    // The fonts the Mapsforge AWT renderer finds here, then Korean ones, last
    // the application's own (the window's Korean font on Windows).
    static const QString own = QGuiApplication::font().family();
    static const QStringList sans {QStringLiteral("DejaVu Sans"), QStringLiteral("NanumGothic"),
                                   own};
    static const QStringList serif {QStringLiteral("DejaVu Serif"), QStringLiteral("NanumMyeongjo"),
                                    QStringLiteral("NanumGothic"), own};
    static const QStringList mono {QStringLiteral("DejaVu Sans Mono"),
                                   QStringLiteral("NanumGothicCoding"), own};
    QFont f;
    f.setFamilies(s.family == FontFamily::Serif           ? serif
                      : s.family == FontFamily::Monospace ? mono
                                                          : sans);
    // Qt accepts only sizes above 0, and a small font size times the text scale can truncate to 0.
    f.setPixelSize(std::max(pixels, 1));
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setKerning(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Neither MapSource nor RenderTheme can be copied; the renderer refers to the caller's objects,
// which must outlive it and the labels it makes.
TileRenderer::TileRenderer(const MapSource &map, const RenderTheme &theme)
    : map_(map)
    , theme_(theme)
{
}

// Matching walks the whole rule tree, so the result is kept per combination of kind, closedness,
// zoom and tag ids. The returned reference is used after the lock is gone: matches_ must not drop
// entries or move them in memory.
const std::vector<const Instruction *> &TileRenderer::match(bool way, const mapwriter::TagIds &ids,
                                                            bool closed, int zoom) const
{
    std::string key;
    key.reserve(2 * ids.size() + 3);
    key.push_back(way ? 'w' : 'n');
    key.push_back(closed ? 'c' : 'o');
    // Kind, closedness and zoom take one byte each and an id takes two, low byte first. With these
    // fixed widths no separator is needed: a closed way at zoom 14 with id 258 gives 'w', 'c', 14,
    // 2, 1.
    key.push_back(static_cast<char>(zoom));
    for (std::uint16_t id : ids) {
        key.push_back(static_cast<char>(id & 0xff));
        key.push_back(static_cast<char>(id >> 8));
    }
    std::lock_guard lock(mutex_);
    auto it = matches_.find(key);
    if (it != matches_.end())
        return it->second;
    // Ways and points have separate tag tables, so the same id may mean different tags; this is
    // why the key begins with the kind.
    const auto &table = way ? map_.header().way_tags : map_.header().poi_tags;
    Tags tags;
    for (std::uint16_t id : ids)
        tags.push_back(table[id]);
    auto found = way ? theme_.match_way(tags, closed, zoom) : theme_.match_node(tags, zoom);
    return matches_.emplace(std::move(key), std::move(found)).first->second;
}

// x and y are pixels of the whole map, not of a tile, so a label gets the same place whichever
// tile it was made for. The label keeps a pointer to the theme's style, not a copy.
Label TileRenderer::make_label(const CaptionStyle &s, std::string text, double x, double y) const
{
    Label l;
    l.style = &s;
    l.priority = s.priority;
    l.always = s.always;
    // The size is truncated to whole pixels here and stored, so that drawing later uses exactly
    // the measured size.
    l.font_px = static_cast<int>(s.font_size * theme_.text_scale());
    const QFont font = caption_font(s, l.font_px);
    const QString q = QString::fromStdString(text);
    l.text_width = QFontMetrics(font).horizontalAdvance(q);
    l.text_height = static_cast<int>(QFontMetricsF(font).tightBoundingRect(q).height());
    l.x = x;
    l.y = y + s.dy * theme_.text_scale();
    double w = l.text_width, h = l.text_height;
    // A width of 178 gives one line, 179 gives two and 400 gives three; the last makes a box 179
    // wide and three text heights high.
    const int lines = l.text_width / kMaxTextWidth + 1;
    if (lines > 1) {
        w = kMaxTextWidth;
        h = double(l.text_height) * lines;
    }
    // Offsets of the box's top left corner from the anchor. These values centre it; the cases
    // below change just the side that differs, so Below sits under the anchor yet stays centred
    // across.
    double left = -w / 2, top = -h / 2;
    switch (s.position) {
    case TextPosition::Center:
        break;
    case TextPosition::Below:
        top = 0;
        break;
    case TextPosition::Above:
        top = -h;
        break;
    case TextPosition::Left:
        left = -w;
        break;
    case TextPosition::Right:
        left = 0;
        break;
    case TextPosition::BelowLeft:
        left = -w;
        top = 0;
        break;
    case TextPosition::BelowRight:
        left = 0;
        top = 0;
        break;
    case TextPosition::AboveLeft:
        left = -w;
        top = -h;
        break;
    case TextPosition::AboveRight:
        left = 0;
        top = -h;
        break;
    }
    l.box = QRectF(l.x + left, l.y + top, w, h);
    l.text = std::move(text);
    return l;
}

// What one tile's drawing collects from its base tiles.
struct TileRenderer::Work
{
    TileId tile;
    Projection proj;
    bool filter_points = false; // above the base zoom the reader keeps the tile's own points
    // Filled by add_points and add_way_block in reading order; draw_shapes sorts the shapes and
    // hands the candidates on as they are.
    std::vector<Shape> shapes;
    std::vector<Label> candidates;
    std::vector<QPointF> pts; // scratch
};

// n comes from objects_up_to, so points meant for higher zooms are left alone.
void TileRenderer::add_points(const ReadTile &base, std::size_t n, Work &w) const
{
    for (std::size_t i = 0; i < n; ++i) {
        const auto &poi = base.pois[i];
        const QPointF at(w.proj.x(poi.lon), w.proj.y(poi.lat));
        // Both edges count as inside, so a point exactly on the border of two tiles is taken by
        // both. At or below the base zoom the test is off, as the base tiles lie wholly within the
        // tile.
        if (w.filter_points
            && (at.x() < 0 || at.y() < 0 || at.x() > kTileSize || at.y() > kTileSize))
            continue;
        for (const Instruction *ins : match(false, poi.tags, false, w.tile.zoom)) {
            if (ins->kind == Instruction::Kind::Caption) {
                if (ins->caption.never)
                    continue;
                std::string text
                    = text_for(ins->caption, poi.name, poi.house_number, {}, poi.elevation);
                // Adding the origin back turns tile pixels into pixels of the whole map, as
                // make_label expects.
                if (!text.empty())
                    w.candidates.push_back(make_label(ins->caption, std::move(text),
                                                      at.x() + w.proj.ox, at.y() + w.proj.oy));
            } else if (ins->kind == Instruction::Kind::Circle) {
                const int layer = std::clamp(poi.layer, 0, kLayers - 1);
                // The fill is pushed before the stroke; they tie in layer and level, and the
                // stable sort keeps the outline on top.
                w.shapes.push_back({layer, ins->level, ins, true, {}, at});
                w.shapes.push_back({layer, ins->level, ins, false, {}, at});
            }
        }
    }
}

// Projects all rings of one block into a single path, drops it if it lies out of reach of the
// tile, then adds what the theme asks for.
void TileRenderer::add_way_block(const ReadTile &base, const ReadWay &way, std::size_t b,
                                 Work &w) const
{
    const auto [r0, r1] = base.rings_of_block(way, b);
    if (r0 == r1)
        return;
    QPainterPath path;
    // Odd-even filling turns a ring inside another into a hole, whichever way round its nodes run.
    path.setFillRule(Qt::OddEvenFill);
    QRectF bounds;
    bool closed = false;
    for (std::uint32_t r = r0; r < r1; ++r) {
        const auto &ring = base.rings[r];
        // Coordinates lie flat as latitude, longitude pairs, and ring.first counts nodes, hence
        // the factor 2. Widening to size_t first keeps the product from overflowing 32 bits.
        const std::int32_t *c = base.coords.data() + 2 * std::size_t {ring.first};
        w.pts.resize(ring.nodes);
        for (std::uint32_t k = 0; k < ring.nodes; ++k)
            w.pts[k]
                = QPointF(w.proj.x(c[2 * std::size_t {k} + 1]), w.proj.y(c[2 * std::size_t {k}]));
        const QPolygonF polygon(QList<QPointF>(w.pts.begin(), w.pts.end()));
        // The first ring replaces the empty rectangle; the later ones widen it.
        bounds = r == r0 ? polygon.boundingRect() : bounds.united(polygon.boundingRect());
        // The first ring alone tells whether the way is closed. Its end nodes are compared as
        // stored integers, so projection rounding plays no part.
        if (r == r0)
            closed = c[0] == c[2 * std::size_t {ring.nodes - 1}]
                && c[1] == c[2 * std::size_t {ring.nodes - 1} + 1];
        // addPolygon does not close the path by itself, so an open line gets no stroke from its
        // last node back to the first.
        path.addPolygon(polygon);
    }
    const QRectF reach(-kCullMargin, -kCullMargin, kTileSize + 2 * kCullMargin,
                       kTileSize + 2 * kCullMargin);
    // Qt says that a rectangle without width or height intersects nothing. The half pixel on each
    // side keeps an exactly horizontal or vertical line from being dropped.
    if (!reach.intersects(bounds.adjusted(-0.5, -0.5, 0.5, 0.5)))
        return;
    const int layer = std::clamp(way.layer, 0, kLayers - 1);
    for (const Instruction *ins : match(true, way.tags, closed, w.tile.zoom)) {
        if (ins->kind == Instruction::Kind::Caption) {
            // Labelling the first block alone gives a way of several blocks one label instead of
            // one per block.
            std::string text = b == 0 && !ins->caption.never
                ? text_for(ins->caption, way.name, way.house_number, way.ref, std::nullopt)
                : std::string();
            if (text.empty())
                continue;
            // Without a label position of its own the way is labelled at the middle of its bounds,
            // which need not lie inside the outline.
            QPointF centre = bounds.center();
            if (way.label) {
                const std::int32_t *c0
                    = base.coords.data() + 2 * std::size_t {base.rings[r0].first};
                // The label position is an offset in microdegrees from the block's first node,
                // latitude first. It is added before projecting, because the projection is not
                // linear in latitude.
                centre = QPointF(w.proj.x(c0[1] + way.label->second),
                                 w.proj.y(c0[0] + way.label->first));
            }
            w.candidates.push_back(make_label(ins->caption, std::move(text), centre.x() + w.proj.ox,
                                              centre.y() + w.proj.oy));
        } else if (ins->kind == Instruction::Kind::Area) {
            // Both shapes take the same path; Qt shares its data between copies, so this does not
            // duplicate the points.
            w.shapes.push_back({layer, ins->level, ins, true, path, {}});
            w.shapes.push_back({layer, ins->level, ins, false, path, {}});
        } else if (ins->kind == Instruction::Kind::Line) {
            w.shapes.push_back({layer, ins->level, ins, false, path, {}});
        }
    }
}

namespace {

// The tile outside the map's box in the theme's colour for it, as the
// Mapsforge renderer blanks it after the shapes (labels may still go there):
// the box's pixel edges truncated to whole pixels.
void fill_outside_map(QPainter &p, const mapwriter::MapHeader &h, const Projection &proj,
                      const QColor &outside)
{
    // The top comes from the highest latitude because y grows downwards.
    const double left = proj.x(h.min_lon), top = proj.y(h.max_lat);
    // The size is truncated from the difference, not from the right edge: left 10.7 and right 20.2
    // give x 10 and width 9, so the box ends at 19 and not at 20.
    const QRect inside(static_cast<int>(left), static_cast<int>(top),
                       static_cast<int>(proj.x(h.max_lon) - left),
                       static_cast<int>(proj.y(h.min_lat) - top));
    const QRegion rest = QRegion(0, 0, kTileSize, kTileSize).subtracted(QRegion(inside));
    if (rest.isEmpty())
        return;
    // The clip is undone by restore, so it does not limit what is painted afterwards.
    p.save();
    p.setClipRegion(rest);
    p.fillRect(0, 0, kTileSize, kTileSize, outside);
    p.restore();
}

} // namespace

// Collects shapes and label candidates from the base tiles, sorts the shapes and paints them.
// Labels are only returned, for the caller to choose from and pass to draw_labels.
TileRenderer::Shapes TileRenderer::draw_shapes(const TileId &tile) const
{
    const std::size_t si = map_.subfile_for(tile.zoom);
    const auto &sub = map_.header().subfiles[si];
    // The sub-file's row for this zoom. max guards the case where subfile_for falls back to a
    // sub-file that starts above the queried zoom.
    const auto row = static_cast<std::size_t>(std::max(map_.query_zoom(tile.zoom) - sub.min, 0));
    Work w {tile,
            {double(kTileSize) * double(1LL << tile.zoom), double(tile.x) * kTileSize,
             double(tile.y) * kTileSize},
            tile.zoom > sub.base,
            {},
            {},
            {}};
    // The base tiles the reader reads for the tile: the one holding it, or all it holds.
    const int d = std::abs(tile.zoom - sub.base);
    const bool above = tile.zoom >= sub.base;
    // With base zoom 14, tile x 5 at zoom 16 lies in base tile 5 >> 2 = 1, while at zoom 12 it
    // covers base tiles 20 to 23. At the base zoom d is 0 and the tile stands for itself.
    const int bx0 = above ? tile.x >> d : tile.x << d, by0 = above ? tile.y >> d : tile.y << d;
    const int bx1 = above ? bx0 : ((tile.x + 1) << d) - 1,
              by1 = above ? by0 : ((tile.y + 1) << d) - 1;
    // Limiting the range to the grid skips base tiles the sub-file does not have; a tile beside
    // the map runs no loop at all and shows background colours alone.
    for (int by = std::max(by0, sub.grid.min_y); by <= std::min(by1, sub.grid.max_y); ++by) {
        for (int bx = std::max(bx0, sub.grid.min_x); bx <= std::min(bx1, sub.grid.max_x); ++bx) {
            // Holding the shared pointer keeps the tile alive while it is drawn, even if other
            // threads push it out of the kept ones. An unreadable tile leaves a gap and the rest
            // is still drawn.
            const auto base = map_.base_tile(si, bx, by);
            if (!base)
                continue;
            const auto [npois, nways] = objects_up_to(*base, row);
            add_points(*base, npois, w);
            for (std::size_t i = 0; i < nways; ++i) {
                for (std::size_t b = 0; b < base->ways[i].block_count(); ++b)
                    add_way_block(*base, base->ways[i], b, w);
            }
        }
    }
    // Layer first, then the theme's level. The sort must be stable: equal shapes keep their
    // reading order, which puts each fill beneath its own stroke.
    std::stable_sort(w.shapes.begin(), w.shapes.end(), [](const Shape &a, const Shape &b) {
        return a.layer != b.layer ? a.layer < b.layer : a.level < b.level;
    });
    Shapes out {QImage(kTileSize, kTileSize, QImage::Format_ARGB32_Premultiplied),
                std::move(w.candidates)};
    out.image.fill(theme_.background());
    QPainter p(&out.image);
    p.setRenderHint(QPainter::Antialiasing);
    // Strokes scale with the tile's real zoom, not the clamped query zoom, so they go on growing
    // past the map's last zoom.
    const float scale = theme_.stroke_scale(tile.zoom);
    for (const Shape &s : w.shapes)
        paint_shape(p, s, scale);
    // Has to follow the shapes, as it paints over those that reach beyond the map's box.
    fill_outside_map(p, map_.header(), w.proj, theme_.background_outside());
    return out;
}

// Paints the labels in the order given, later ones on top. It makes no choice among them and does
// not look at priority or always.
void TileRenderer::draw_labels(QImage &image, const TileId &tile,
                               const std::vector<Label> &labels) const
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double ox = double(tile.x) * kTileSize, oy = double(tile.y) * kTileSize;
    for (const Label &l : labels) {
        const CaptionStyle &s = *l.style;
        const QFont font = caption_font(s, l.font_px);
        // From map pixels to tile pixels, then truncated to whole ones. A label that began in a
        // neighbouring tile gets a negative x and shows just the part that falls in this image.
        const int x = static_cast<int>(l.x - ox + (l.box.left() - l.x));
        // addText wants the baseline, so the text height is added to the top of the box.
        const int y = static_cast<int>(l.y - oy + (l.box.top() - l.y) + l.text_height);
        QPainterPath path;
        path.addText(x, y, font, QString::fromStdString(l.text));
        // The halo goes first. A stroke runs along both sides of the outline, and the fill painted
        // afterwards covers its inner half and keeps the letters at full weight.
        if (s.stroke_width > 0 && s.stroke.alpha() > 0)
            p.strokePath(
                path, QPen(s.stroke, s.stroke_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(path, s.fill);
    }
}

} // namespace vellaro::mapview
