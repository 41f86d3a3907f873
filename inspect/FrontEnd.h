#pragma once
// What the window and the headless command do alike before a run: the region
// table at start, and the proposal for a chosen working folder (its
// shapefiles, then the columns of every one), with the same log lines.

#include "ColumnDetection.h"
#include "Log.h"
#include "Paths.h"

#include <map>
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

// Which file (a name of `shp_files`) takes which column where it differs
// from the folder's choice.
using ColumnOfFile = std::map<std::string, std::string>;

// What one file of the folder proposes on its own.
struct FileProposal
{
    std::string file; // as listed
    ColumnReading reading;
    std::optional<std::string> tag_column, name_column, split_column;
};

// The columns of every shapefile of the folder and the defaults proposed
// among them.
struct ColumnProposal
{
    // The encoding of the first file read; the columns of every file read,
    // in the order they first appear (the first file's own order first).
    ColumnReading reading;
    // The folder's choice: the name column most files propose (the first
    // file's among equals); the split column (or none) most files propose.
    std::optional<std::string> tag_column;
    std::optional<std::string> name_column;
    std::optional<std::string> split_column; // split mode goes on when there is one
    // Files whose own proposal is another column than the folder's.
    ColumnOfFile name_columns;
    ColumnOfFile split_columns;
    std::vector<FileProposal> files; // every file read, in list order
    // Files that could not be read, with the reason (Korean).
    std::vector<std::pair<std::string, std::string>> unreadable;
};

// Reads the columns of every one of `shp_files` in `dir` and proposes the
// tag, name and split columns, logging "✅ 자동분할 기준: {column}" when a
// split column is found and "✅ 컬럼 로드 ({encoding})"; where the files
// differ, a warning that says which differ and what each will use. None,
// with nothing logged, when there is no shapefile or none can be read.
std::optional<ColumnProposal>
propose_columns(const fs::path &dir, const std::vector<std::string> &shp_files, const LogFn &log);

// The lines that tell where the files of a proposal differ and what each
// will use; none when every file reads alike.
std::vector<std::string> proposal_differences(const ColumnProposal &p);

} // namespace vellaro
