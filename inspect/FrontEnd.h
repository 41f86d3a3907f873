#pragma once
// What the window and the headless command do alike before a run: the region
// table at start, and the proposal for a chosen working folder (its
// shapefiles, then the columns of the first one), with the same log lines.

#include "ColumnDetection.h"
#include "Log.h"
#include "Paths.h"

#include <optional>
#include <string>
#include <vector>

namespace vellaro {

class RegionTable;

// The region code file created when absent, then loaded into `regions`
// (logging how many codes it holds).
void load_region_table(const AppPaths &paths, RegionTable &regions, const LogFn &log);

// The shapefiles of `dir`, logged as "📂 선택: {count}개 파일". Throws
// std::filesystem::filesystem_error (and logs nothing) when `dir` cannot be listed.
std::vector<std::string> list_working_folder(const fs::path &dir, const LogFn &log);

// Columns of the first shapefile and the defaults proposed among them.
struct ColumnProposal
{
    ColumnReading reading;
    std::optional<std::string> tag_column;
    std::optional<std::string> name_column;
    std::optional<std::string> split_column; // split mode goes on when there is one
};

// Reads the first of `shp_files` in `dir` and proposes the tag, name and split
// columns, logging "✅ 자동분할 기준: {column}" when a split column is found
// and "✅ 컬럼 로드 ({encoding})". None, with nothing logged, when there is no
// shapefile or the first cannot be read.
std::optional<ColumnProposal>
propose_columns(const fs::path &dir, const std::vector<std::string> &shp_files, const LogFn &log);

} // namespace vellaro
