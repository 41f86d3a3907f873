// What the window and the command do alike before a run: region table, folder scan, proposed
// columns.

#include "FrontEnd.h"

#include "RegionTable.h"

namespace vellaro {

void load_region_table(const AppPaths &paths, RegionTable &regions, const LogFn &log)
{
    ensure_sigungu_file(paths.sigungu_file);
    load_sigungu_dict(paths.sigungu_file, regions, log);
}

std::vector<std::string> list_working_folder(const fs::path &dir, const LogFn &log)
{
    std::vector<std::string> files = list_shapefiles(dir);
    log("📂 선택: " + std::to_string(files.size()) + "개 파일", LogTag::Info);
    return files;
}

std::optional<ColumnProposal>
propose_columns(const fs::path &dir, const std::vector<std::string> &shp_files, const LogFn &log)
{
    if (shp_files.empty())
        return std::nullopt;
    ColumnProposal p;
    try {
        p.reading = read_columns(dir / path_from_utf8(shp_files.front()));
    } catch (const std::exception &) {
        // Column detection is a convenience: a sample it cannot read proposes nothing.
        return std::nullopt;
    }
    p.tag_column = find_default_column(p.reading.columns, TAG_COLUMN_SET);
    p.name_column = find_default_column(p.reading.columns, NAME_COLUMN_SET);
    p.split_column = find_default_column(p.reading.columns, SPLIT_COLUMN_SET);
    if (p.split_column)
        log("✅ 자동분할 기준: " + *p.split_column, LogTag::Info);
    log("✅ 컬럼 로드 (" + std::string(encoding_label(p.reading.encoding)) + ")", LogTag::Info);
    return p;
}

} // namespace vellaro
