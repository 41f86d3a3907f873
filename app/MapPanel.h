#pragma once
// The map view beside the log: the .map files of the working folder and the
// split folder (newest first) and the chosen one drawn, with the cursor's
// position and a line saying why a map cannot be drawn.

#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QStackedWidget;

namespace vellaro {

class DataView;
class MapCanvas;

class MapPanel : public QWidget
{
    Q_OBJECT

public:
    explicit MapPanel(QWidget *parent);

    // The folders whose maps are listed and the working folder's shapefiles
    // (with the coordinate system chosen, none: each file's own); lists the
    // maps again and shows the look at the shapefiles.
    void set_folders(std::vector<std::filesystem::path> folders,
                     std::vector<std::filesystem::path> shp_files,
                     std::optional<std::string> crs_code);
    // The look at the shapefiles before a run, first in the list.
    void show_data();
    // Lists the maps again (after a run); keeps the shown map when still listed,
    // otherwise shows the newest.
    void refresh();
    // The maps listed, newest first.
    std::vector<std::filesystem::path> listed() const;
    void show_map(const std::filesystem::path &map);

    MapCanvas *canvas() const { return canvas_; }
    DataView *data_view() const { return data_; }
    QString problem_line() const;

private:
    std::vector<std::filesystem::path> folders_;
    std::vector<std::filesystem::path> shp_files_;
    std::optional<std::string> crs_code_;
    std::vector<std::filesystem::path> maps_;
    std::filesystem::path shown_;
    QListWidget *list_ = nullptr;
    MapCanvas *canvas_ = nullptr;
    DataView *data_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QLabel *position_ = nullptr;
    QLabel *problem_ = nullptr;
};

// The .map files (and maps set aside as "….map.불완전") of the folders,
// newest first.
std::vector<std::filesystem::path> maps_in(const std::vector<std::filesystem::path> &folders);

} // namespace vellaro
