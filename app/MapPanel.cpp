// The map view's list of maps, its drawing surface and its status lines.

#include "MapPanel.h"

#include "DataView.h"
#include "MapCanvas.h"
#include "PathText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vellaro {

namespace {

bool is_map_name(const std::string &name)
{
    const auto ends = [&](const std::string &tail) {
        return name.size() >= tail.size()
            && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends(".map") || ends(".map.불완전");
}

} // namespace

std::vector<std::filesystem::path> maps_in(const std::vector<std::filesystem::path> &folders)
{
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
    for (const auto &folder : folders) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (!it->is_regular_file(ec) || !is_map_name(path_to_utf8(it->path().filename())))
                continue;
            const auto when = it->last_write_time(ec);
            if (!ec)
                found.emplace_back(when, it->path());
        }
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::filesystem::path> out;
    for (auto &[when, path] : found) {
        if (std::find(out.begin(), out.end(), path) == out.end())
            out.push_back(std::move(path));
    }
    return out;
}

MapPanel::MapPanel(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(this);
    list_->setMaximumWidth(220);
    list_->setToolTip(QStringLiteral("작업 폴더와 split_result의 지도 (최근 것부터)"));
    row->addWidget(list_);
    auto *column = new QVBoxLayout;
    pages_ = new QStackedWidget(this);
    canvas_ = new MapCanvas(pages_);
    pages_->addWidget(canvas_);
    data_ = new DataView(pages_);
    pages_->addWidget(data_);
    column->addWidget(pages_, 1);
    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00020"));
    problem_->hide();
    column->addWidget(problem_);
    position_ = new QLabel(QStringLiteral(" "), this);
    column->addWidget(position_);
    row->addLayout(column, 1);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int r) {
        // Row 0 is the look at the shapefiles when the folder has any.
        const int first_map = shp_files_.empty() ? 0 : 1;
        if (r == 0 && first_map == 1)
            show_data();
        else if (r >= first_map && std::size_t(r - first_map) < maps_.size())
            show_map(maps_[r - first_map]);
    });
    connect(canvas_, &MapCanvas::position_text, position_, &QLabel::setText);
    connect(canvas_, &MapCanvas::map_problem, this, [this](const QString &text) {
        problem_->setText(QStringLiteral("❌ ") + text);
        problem_->show();
    });
}

void MapPanel::set_folders(std::vector<std::filesystem::path> folders,
                           std::vector<std::filesystem::path> shp_files,
                           std::optional<std::string> crs_code)
{
    folders_ = std::move(folders);
    shp_files_ = std::move(shp_files);
    crs_code_ = std::move(crs_code);
    shown_.clear();
    refresh();
    if (!shp_files_.empty())
        show_data();
}

void MapPanel::show_data()
{
    {
        const QSignalBlocker quiet(list_);
        list_->setCurrentRow(0);
    }
    canvas_->show_map({});
    shown_.clear();
    problem_->hide();
    position_->setText(
        QStringLiteral("셰이프파일 %1개: 도형을 경위도로 바꿔 보입니다 (파란 점선: 지도 범위)")
            .arg(shp_files_.size()));
    pages_->setCurrentWidget(data_);
    data_->show_files(shp_files_, crs_code_);
}

void MapPanel::refresh()
{
    maps_ = maps_in(folders_);
    const QSignalBlocker quiet(list_);
    list_->clear();
    const int first_map = shp_files_.empty() ? 0 : 1;
    if (first_map == 1)
        new QListWidgetItem(QStringLiteral("📐 데이터 미리 보기"), list_);
    for (const auto &m : maps_) {
        auto *item = new QListWidgetItem(QString::fromStdString(path_to_utf8(m.filename())), list_);
        item->setToolTip(QString::fromStdString(path_to_utf8(m)));
    }
    const auto it = std::find(maps_.begin(), maps_.end(), shown_);
    if (it != maps_.end() && !shown_.empty()) {
        list_->setCurrentRow(first_map + int(it - maps_.begin()));
        show_map(shown_); // read again: a run may have replaced it
    } else if (!maps_.empty()) {
        list_->setCurrentRow(first_map);
        show_map(maps_.front());
    } else {
        show_map({});
    }
}

std::vector<std::filesystem::path> MapPanel::listed() const
{
    return maps_;
}

void MapPanel::show_map(const std::filesystem::path &map)
{
    pages_->setCurrentWidget(canvas_);
    shown_ = map;
    problem_->hide();
    position_->setText(map.empty() ? QStringLiteral(" ")
                                   : QString::fromStdString(path_to_utf8(map.filename())));
    canvas_->show_map(map);
}

QString MapPanel::problem_line() const
{
    return problem_->isHidden() ? QString() : problem_->text();
}

} // namespace vellaro
