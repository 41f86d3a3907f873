#pragma once
// The look at a folder's data before a run: its shapefiles' outlines in
// degrees over a latitude/longitude frame with the map's area drawn, and
// beside them, in words, what keeps a file from the map. Read on a worker thread.

#include "DataPreview.h"

#include <QWidget>

#include <memory>
#include <mutex>
#include <thread>

class QLabel;

namespace vellaro {

class DataPicture;

class DataView : public QWidget
{
    Q_OBJECT

public:
    explicit DataView(QWidget *parent);
    ~DataView() override;

    // Looks at the files (in the coordinate system chosen, none: each file's own).
    void show_files(std::vector<fs::path> shp_files, const std::optional<std::string> &crs_code);
    // The words shown beside the picture (for tests).
    QString words() const;
    bool done() const;

private:
    void add(PreviewFile file);
    void stop();

    DataPicture *picture_ = nullptr;
    QLabel *words_ = nullptr;
    std::vector<PreviewFile> files_;
    std::size_t expected_ = 0;
    std::unique_ptr<std::atomic<bool>> stop_;
    std::jthread worker_;
};

} // namespace vellaro
