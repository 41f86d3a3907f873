// The map view's drawing surface and its worker thread.

#include "MapCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace vellaro {

using mapview::TileId;

struct MapCanvas::Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    std::vector<TileId> wanted; // the view's tiles, in drawing order
    std::list<std::pair<TileId, QImage>> cache; // newest first
    std::jthread thread;

    std::optional<QImage> cached(const TileId &t)
    {
        std::lock_guard lock(mutex);
        for (const auto &[id, image] : cache) {
            if (id == t)
                return image;
        }
        return std::nullopt;
    }
    // The first wanted tile not yet drawn; waits for one. None: quit.
    std::optional<TileId> next_tile();
    void keep(const TileId &t, QImage image, mapview::LabelBook &book);
    void run(MapCanvas *canvas, const std::filesystem::path &map);
};

std::optional<TileId> MapCanvas::Worker::next_tile()
{
    std::unique_lock lock(mutex);
    for (;;) {
        if (quit)
            return std::nullopt;
        for (const TileId &t : wanted) {
            if (std::none_of(cache.begin(), cache.end(),
                             [&](const auto &e) { return e.first == t; }))
                return t;
        }
        wake.wait(lock);
    }
}

void MapCanvas::Worker::keep(const TileId &t, QImage image, mapview::LabelBook &book)
{
    std::lock_guard lock(mutex);
    cache.emplace_front(t, std::move(image));
    while (cache.size() > kMaxCachedTiles) {
        // A tile dropped from the cache no longer binds its neighbours' labels.
        book.forget(cache.back().first);
        cache.pop_back();
    }
}

void MapCanvas::Worker::run(MapCanvas *canvas, const std::filesystem::path &path)
{
    std::shared_ptr<const mapview::MapSource> map;
    QString problem;
    try {
        map = std::make_shared<const mapview::MapSource>(path);
    } catch (const mapview::MapOpenError &e) {
        problem = QString::fromStdString(e.what());
    } catch (const std::exception &e) {
        problem = QStringLiteral("내부 오류: ") + QString::fromStdString(e.what());
    }
    QMetaObject::invokeMethod(
        canvas, [canvas, map, problem] { canvas->map_ready(map, problem); }, Qt::QueuedConnection);
    if (!map)
        return;
    const mapview::TileRenderer renderer(*map, mapview::theme_for(*map));
    mapview::LabelBook book;
    std::size_t faults = 0;
    while (const auto t = next_tile()) {
        mapview::TileRenderer::Shapes s = renderer.draw_shapes(*t);
        const auto labels = book.place(*t, std::move(s.candidates));
        renderer.draw_labels(s.image, *t, labels);
        keep(*t, std::move(s.image), book);
        QMetaObject::invokeMethod(
            canvas, [canvas] { canvas->update(); }, Qt::QueuedConnection);
        if (map->faults() != faults) {
            faults = map->faults();
            const QString line
                = QStringLiteral("지도 타일 %1개가 손상되어 읽을 수 없습니다: 그 자리는 "
                                 "비워 두었습니다. 지도를 다시 만들어 보세요.")
                      .arg(faults);
            QMetaObject::invokeMethod(
                canvas, [canvas, line] { emit canvas->map_problem(line); }, Qt::QueuedConnection);
        }
    }
}

MapCanvas::MapCanvas(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(200, 150);
    setCursor(Qt::OpenHandCursor);
}

MapCanvas::~MapCanvas()
{
    stop_worker();
}

void MapCanvas::stop_worker()
{
    if (!worker_)
        return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->quit = true;
    }
    worker_->wake.notify_all();
    worker_.reset(); // joins
}

bool MapCanvas::has_map() const
{
    return map_ != nullptr;
}

std::size_t MapCanvas::cached_tiles() const
{
    if (!worker_)
        return 0;
    std::lock_guard lock(worker_->mutex);
    return worker_->cache.size();
}

void MapCanvas::show_map(const std::filesystem::path &map)
{
    stop_worker();
    map_.reset();
    problem_.clear();
    if (!map.empty()) {
        problem_ = QStringLiteral("지도를 읽는 중…");
        worker_ = std::make_unique<Worker>();
        worker_->thread = std::jthread(&Worker::run, worker_.get(), this, map);
    }
    update();
}

void MapCanvas::map_ready(std::shared_ptr<const mapview::MapSource> map, const QString &problem)
{
    map_ = std::move(map);
    problem_ = problem;
    if (!problem_.isEmpty())
        emit map_problem(problem_);
    if (map_) {
        view_ = mapview::settle_view(*map_, {std::nullopt, std::nullopt, width(), height(), true});
        emit position_text(QStringLiteral("확대 %1 (%2–%3)")
                               .arg(view_.zoom)
                               .arg(map_->min_zoom())
                               .arg(map_->max_zoom()));
        request_visible();
    }
    update();
}

void MapCanvas::request_visible()
{
    if (!worker_ || !map_)
        return;
    view_.width = std::max(width(), 1);
    view_.height = std::max(height(), 1);
    {
        std::lock_guard lock(worker_->mutex);
        worker_->wanted = mapview::view_tiles(view_);
    }
    worker_->wake.notify_all();
}

void MapCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!map_) {
        p.fillRect(rect(), QColor(0xee, 0xee, 0xee));
        p.setPen(Qt::darkGray);
        const QString text = problem_.isEmpty() ? QStringLiteral("지도를 고르세요") : problem_;
        p.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    const QPointF o = mapview::view_origin(view_);
    for (const TileId &t : mapview::view_tiles(view_)) {
        const QPointF at(t.x * double(mapview::kTileSize) - o.x(),
                         t.y * double(mapview::kTileSize) - o.y());
        if (const auto image = worker_ ? worker_->cached(t) : std::nullopt)
            p.drawImage(at, *image);
        else
            p.fillRect(QRectF(at, QSizeF(mapview::kTileSize, mapview::kTileSize)),
                       QColor(0xe4, 0xe4, 0xe4));
    }
    mapview::draw_scale_bar(p, view_);
}

void MapCanvas::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        drag_from_ = e->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
}

void MapCanvas::mouseMoveEvent(QMouseEvent *e)
{
    if (!map_)
        return;
    const QPoint at = e->position().toPoint();
    if (drag_from_) {
        const QPoint d = at - *drag_from_;
        drag_from_ = at;
        const auto [lat, lon]
            = mapview::view_lat_lon(view_, view_.width / 2.0 - d.x(), view_.height / 2.0 - d.y());
        view_.lat = std::clamp(lat, -85.0, 85.0);
        view_.lon = std::clamp(lon, -180.0, 180.0);
        request_visible();
        update();
    }
    const auto [lat, lon] = mapview::view_lat_lon(view_, at.x(), at.y());
    emit position_text(QStringLiteral("위도 %1°, 경도 %2° · 확대 %3")
                           .arg(lat, 0, 'f', 5)
                           .arg(lon, 0, 'f', 5)
                           .arg(view_.zoom));
}

void MapCanvas::mouseReleaseEvent(QMouseEvent *)
{
    drag_from_.reset();
    setCursor(Qt::OpenHandCursor);
}

void MapCanvas::zoom_at(int zoom, QPointF at)
{
    zoom = std::clamp(zoom, map_->min_zoom(), map_->max_zoom());
    if (zoom == view_.zoom)
        return;
    // The point under the cursor stays under it.
    mapview::ViewRequest there = view_;
    std::tie(there.lat, there.lon) = mapview::view_lat_lon(view_, at.x(), at.y());
    there.zoom = zoom;
    std::tie(view_.lat, view_.lon)
        = mapview::view_lat_lon(there, view_.width - at.x(), view_.height - at.y());
    view_.zoom = zoom;
    request_visible();
    update();
}

void MapCanvas::wheelEvent(QWheelEvent *e)
{
    if (!map_ || e->angleDelta().y() == 0)
        return;
    zoom_at(view_.zoom + (e->angleDelta().y() > 0 ? 1 : -1), e->position());
    emit position_text(QStringLiteral("확대 %1").arg(view_.zoom));
}

void MapCanvas::resizeEvent(QResizeEvent *)
{
    request_visible();
}

} // namespace vellaro
