// The look at a folder's data: the worker, the picture and the words.

#include "DataView.h"

#include "MapAreaBox.h"
#include "PathText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace vellaro {

// The outlines over a latitude/longitude frame, the map area drawn.
class DataPicture : public QWidget
{
public:
    // Holds a reference, not a copy, so the vector must outlive any painting. DataView passes its
    // own list and calls update() after changing it.
    explicit DataPicture(QWidget *parent, const std::vector<PreviewFile> &files)
        : QWidget(parent)
        , files_(files)
    {
        setMinimumSize(200, 150);
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const std::vector<PreviewFile> &files_;
};

namespace {

// Red is left out because paintEvent keeps it for files that do not fit.
const QColor kFileColours[]
    = {QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
       QColor(0x8c, 0x56, 0x4b), QColor(0x17, 0xbe, 0xcf), QColor(0x7f, 0x7f, 0x7f)};

// The frame: the map area and every file's extent, with a margin.
Bounds frame_of(const std::vector<PreviewFile> &files)
{
    // Starting from the map area keeps the frame valid with no files at all, and keeps that area
    // in view whatever the files cover.
    Bounds b {MapArea::kMinLon, MapArea::kMinLat, MapArea::kMaxLon, MapArea::kMaxLat};
    for (const PreviewFile &f : files) {
        if (!f.extent)
            continue;
        // Latitudes are held within 85 degrees either way before the margin is added, so a file
        // reaching 89 stretches the frame to 85.
        b = {std::min(b.minx, f.extent->minx), std::max(-85.0, std::min(b.miny, f.extent->miny)),
             std::max(b.maxx, f.extent->maxx), std::min(85.0, std::max(b.maxy, f.extent->maxy))};
    }
    const double mx = (b.maxx - b.minx) * 0.05, my = (b.maxy - b.miny) * 0.05;
    return {b.minx - mx, b.miny - my, b.maxx + mx, b.maxy + my};
}

// A round step for grid lines over `span` degrees.
double grid_step(double span)
{
    // Takes the smallest step that cuts the span into at most eight parts: for 11 degrees, 1.0
    // gives 11 parts and 2.0 gives 5.5, so the step is 2. Spans over 360 fall through to 90.
    for (double s : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 45.0}) {
        if (span / s <= 8)
            return s;
    }
    return 90.0;
}

} // namespace

void DataPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xfa, 0xfa, 0xf7));
    p.setRenderHint(QPainter::Antialiasing);
    const Bounds f = frame_of(files_);
    // Degrees of longitude shrink with the cosine of the latitude.
    const double aspect = std::cos((f.miny + f.maxy) / 2 * M_PI / 180.0);
    // Sixty pixels across and forty down are set aside for the grid's names. With the origin at
    // (50, 10), that leaves 10 at the right and 30 below.
    const double sx = (width() - 60) / ((f.maxx - f.minx) * aspect);
    const double sy = (height() - 40) / (f.maxy - f.miny);
    // The smaller scale serves both directions, so the whole frame fits and shapes are not
    // stretched.
    const double s = std::min(sx, sy);
    const QPointF origin(50, 10);
    const auto at = [&](double lon, double lat) {
        // Latitude is subtracted from the top edge because screen y grows downwards: f.maxy lands
        // at y = 10.
        return origin + QPointF((lon - f.minx) * aspect * s, (f.maxy - lat) * s);
    };
    const double step = grid_step(std::max(f.maxx - f.minx, f.maxy - f.miny));
    p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 1));
    p.setFont(QFont(p.font().family(), 8));
    // A line of longitude is named only where its name clears the one before.
    double named_until = -1e9;
    // Begins at the first multiple of the step inside the frame: from 123.4 with a step of 2, that
    // is 124.
    for (double lon = std::ceil(f.minx / step) * step; lon <= f.maxx; lon += step) {
        p.drawLine(at(lon, f.miny), at(lon, f.maxy));
        const QString name = QStringLiteral("%1°E").arg(lon);
        const QPointF where = at(lon, f.miny) + QPointF(-14, 14);
        // Skips the name alone; the line itself has already been drawn.
        if (where.x() < named_until)
            continue;
        p.drawText(where, name);
        named_until = where.x() + p.fontMetrics().horizontalAdvance(name) + 4;
    }
    for (double lat = std::ceil(f.miny / step) * step; lat <= f.maxy; lat += step) {
        p.drawLine(at(f.minx, lat), at(f.maxx, lat));
        p.drawText(at(f.minx, lat) + QPointF(-46, 4), QStringLiteral("%1°N").arg(lat));
    }
    const QRectF area(at(MapArea::kMinLon, MapArea::kMaxLat),
                      at(MapArea::kMaxLon, MapArea::kMinLat));
    p.setPen(QPen(QColor(0x00, 0x66, 0xcc), 1.5, Qt::DashLine));
    p.drawRect(area);
    p.drawText(area.topLeft() + QPointF(4, 14), QStringLiteral("지도 범위"));
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const PreviewFile &file = files_[i];
        QPainterPath path;
        for (const auto &ring : file.outlines) {
            if (ring.empty())
                continue;
            // moveTo starts a separate piece for each ring, so no stroke joins one outline to the
            // next. Empty rings are skipped above because ring[0] would not exist.
            path.moveTo(at(ring[0].first, ring[0].second));
            for (std::size_t k = 1; k < ring.size(); ++k)
                path.lineTo(at(ring[k].first, ring[k].second));
        }
        // The six colours repeat, so the seventh file has the first file's colour again.
        const QColor c
            = file.fits ? kFileColours[i % std::size(kFileColours)] : QColor(0xd0, 0x20, 0x20);
        p.setPen(QPen(c, 1));
        p.drawPath(path);
        if (file.extent) {
            // A file too small to see at this scale still shows where it lies.
            const QRectF box(at(file.extent->minx, file.extent->maxy),
                             at(file.extent->maxx, file.extent->miny));
            p.setPen(QPen(c, 1, Qt::DotLine));
            // Three pixels on each side give even a single point a box six pixels wide.
            p.drawRect(box.adjusted(-3, -3, 3, 3));
        }
    }
}

DataView::DataView(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    picture_ = new DataPicture(this, files_);
    row->addWidget(picture_, 3);
    words_ = new QLabel(this);
    words_->setWordWrap(true);
    words_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Rich text means file names and messages must be escaped before they go in, as add does.
    words_->setTextFormat(Qt::RichText);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(words_);
    scroll->setWidgetResizable(true);
    row->addWidget(scroll, 2);
}

DataView::~DataView()
{
    // The worker watches the flag stop_ and not the jthread's own stop token, so leaving the join
    // to the member's destructor would wait for the remaining files.
    stop();
}

void DataView::stop()
{
    if (stop_)
        *stop_ = true;
    // Waits until the worker has left its current file. This cannot deadlock with the UI thread,
    // since the worker queues its results without waiting for them. Before the first look there is
    // no thread to join.
    if (worker_.joinable())
        worker_.join();
}

void DataView::show_files(std::vector<fs::path> shp_files,
                          const std::optional<std::string> &crs_code)
{
    // Must come before stop_ is replaced below, because a running worker holds a raw pointer to
    // the old flag.
    stop();
    files_.clear();
    // Counted now, since the list is moved into the worker further down.
    expected_ = shp_files.size();
    words_->setText(QStringLiteral("셰이프파일을 읽는 중…"));
    picture_->update();
    stop_ = std::make_unique<std::atomic<bool>>(false);
    // The list and the code are captured by value because the worker goes on after this call
    // returns.
    worker_ = std::jthread([this, shp_files = std::move(shp_files), crs_code, stop = stop_.get()] {
        for (const fs::path &shp : shp_files) {
            if (*stop)
                return;
            PreviewFile f = preview_shapefile(shp, crs_code, stop);
            // Queued, so add runs on the UI thread. files_ and the widgets are therefore touched
            // there alone and need no lock.
            QMetaObject::invokeMethod(
                this, [this, f = std::move(f)]() mutable { add(std::move(f)); },
                Qt::QueuedConnection);
        }
    });
}

void DataView::add(PreviewFile file)
{
    files_.push_back(std::move(file));
    QString text;
    // The whole text is built again from files_ at each arrival, so the trailing progress line
    // vanishes once the last file is in.
    for (const PreviewFile &f : files_) {
        text += QStringLiteral("<p><b>%1</b><br>")
                    .arg(QString::fromStdString(path_to_utf8(f.shp.filename())).toHtmlEscaped());
        // No words about a file means nothing keeps it from the map.
        if (f.words.empty())
            text += QStringLiteral("✅ 지도 범위 안에 있습니다");
        for (const auto &[w, tag] : f.words) {
            const char *colour = tag == LogTag::Error ? "#b00020"
                : tag == LogTag::Warn                 ? "#a05a00"
                                                      : "#333333";
            text
                += QStringLiteral("<span style='color:%1'>%2</span><br>")
                       .arg(QString::fromLatin1(colour), QString::fromStdString(w).toHtmlEscaped());
        }
        text += QStringLiteral("</p>");
    }
    if (files_.size() < expected_)
        text += QStringLiteral("<p>읽는 중… (%1/%2)</p>").arg(files_.size()).arg(expected_);
    words_->setText(text);
    picture_->update();
}

QString DataView::words() const
{
    return words_->text();
}

bool DataView::done() const
{
    // Also true before the first look, when both counts are zero.
    return files_.size() == expected_;
}

} // namespace vellaro
