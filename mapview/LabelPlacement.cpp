// Placing labels tile by tile.

#include "LabelPlacement.h"

#include <algorithm>
#include <cmath>

namespace vellaro::mapview {

namespace {

constexpr int kTilePixels = 256;
// Two labels of the same text closer than this collide whatever their boxes.
constexpr double kSameTextGap = 200;

// Closed rectangles: touching boxes collide, as in the Mapsforge renderer.
bool touches(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom()
        && b.top() <= a.bottom();
}

// The up to eight tiles around `t`. The map does not wrap at its edges: zoom 0 has one tile and no
// neighbours, and a tile at zoom 1 has three.
std::vector<TileId> neighbours(const TileId &t)
{
    const int n = 1 << t.zoom;
    std::vector<TileId> out;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            const int x = t.x + dx, y = t.y + dy;
            if (x < 0 || y < 0 || x >= n || y >= n)
                continue;
            out.push_back({t.zoom, x, y});
        }
    }
    return out;
}

// Compares coordinates exactly, which works because an inherited label is a copy of the one
// recorded.
bool same(const Label &a, const Label &b)
{
    return a.text == b.text && a.x == b.x && a.y == b.y && a.priority == b.priority;
}

// A label across a tile corner can be recorded by several neighbours; it must be drawn once.
void add_unique(std::vector<Label> &into, const Label &l)
{
    if (std::none_of(into.begin(), into.end(), [&](const Label &o) { return same(o, l); }))
        into.push_back(l);
}

} // namespace

QRectF tile_box(const TileId &t)
{
    // Adjacent boxes share an edge: tile x = 1 spans 256 to 512 and x = 2 starts at 512.
    // Converting before multiplying avoids integer overflow at high zooms.
    return QRectF(double(t.x) * kTilePixels, double(t.y) * kTilePixels, kTilePixels, kTilePixels);
}

bool Label::clashes_with(const Label &o) const
{
    if (always || o.always)
        return false;
    if (touches(box, o.box))
        return true;
    // The distance is between anchors and the limit is strict: offsets of 120 and 160 give exactly
    // 200 and do not clash.
    return text == o.text && std::hypot(x - o.x, y - o.y) < kSameTextGap;
}

std::vector<Label> collision_free(std::vector<Label> labels)
{
    std::stable_sort(labels.begin(), labels.end(),
                     [](const Label &a, const Label &b) { return a.priority > b.priority; });
    std::vector<Label> out;
    // A dropped label blocks nothing. If A hits B and B hits C, in that priority order, A and C
    // both stay.
    for (Label &l : labels) {
        if (std::none_of(out.begin(), out.end(), [&](const Label &o) { return o.clashes_with(l); }))
            out.push_back(std::move(l));
    }
    return out;
}

std::vector<Label> LabelBook::place(const TileId &t, std::vector<Label> candidates)
{
    std::vector<Label> shown;
    drawn_[t] = true;
    const std::vector<TileId> around = neighbours(t);
    for (const TileId &n : around) {
        // count() rather than [], which would insert the neighbour and make it look drawn.
        if (drawn_.count(n)) {
            // What the neighbour drew into this tile is drawn here as it is, and
            // nothing of this tile may reach into the neighbour any more.
            for (const Label &l : overlaps_[n][t])
                add_unique(shown, l);
            const QRectF nb = tile_box(n);
            std::erase_if(candidates, [&](const Label &l) { return touches(l.box, nb); });
        } else {
            overlaps_.erase(n);
        }
    }
    // Candidates settle among themselves before they meet the inherited labels, so one that lost
    // to a candidate removed below does not return. Inherited labels win whatever their priority.
    std::vector<Label> own = collision_free(std::move(candidates));
    std::erase_if(own, [&](const Label &l) {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const Label &s) { return s.clashes_with(l); });
    });
    for (Label &l : own)
        shown.push_back(std::move(l));
    auto &mine = overlaps_[t];
    mine.clear();
    // Inherited labels are recorded too, so one that crosses a corner is passed on to tiles placed
    // later.
    for (const TileId &n : around) {
        const QRectF nb = tile_box(n);
        for (const Label &l : shown) {
            if (touches(l.box, nb))
                mine[n].push_back(l);
        }
    }
    return shown;
}

void LabelBook::forget(const TileId &t)
{
    // Removes only what `t` recorded for others. What its neighbours recorded for `t` stays and is
    // used when it is placed again.
    drawn_.erase(t);
    overlaps_.erase(t);
}

void LabelBook::clear()
{
    drawn_.clear();
    overlaps_.clear();
}

} // namespace vellaro::mapview
