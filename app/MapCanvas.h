#pragma once
// The map view's drawing surface: a map read and drawn tile by tile on a
// worker thread (never the window's), tiles kept in a bounded cache so that
// panning reuses them; pan with the mouse, zoom with the wheel, a scale bar,
// the cursor's latitude and longitude.

#include "ViewRender.h"

#include <QWidget>

#include <condition_variable>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vellaro {

class MapCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit MapCanvas(QWidget *parent);
    ~MapCanvas() override;

    // Shows `map` (read on the worker thread); an empty path shows nothing.
    void show_map(const std::filesystem::path &map);
    // What stands in the view instead of a map (why it cannot be drawn).
    QString problem() const { return problem_; }
    int zoom() const { return view_.zoom; }
    bool has_map() const;
    // Tiles in the cache (for tests: it never grows past its bound).
    std::size_t cached_tiles() const;
    static constexpr std::size_t kMaxCachedTiles = 160;

signals:
    // "위도 37.56120, 경도 126.97800 · 확대 16" under the cursor; the map's state otherwise.
    void position_text(const QString &text);
    void map_problem(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    struct Worker;
    void stop_worker();
    void request_visible();
    void map_ready(std::shared_ptr<const mapview::MapSource> map, const QString &problem);
    void zoom_at(int zoom, QPointF at);

    std::unique_ptr<Worker> worker_;
    std::shared_ptr<const mapview::MapSource> map_;
    mapview::ViewRequest view_;
    QString problem_;
    std::optional<QPoint> drag_from_;
};

} // namespace vellaro
