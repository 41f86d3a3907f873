#pragma once
// Folder scan and column detection.

#include "Encoding.h"
#include "Paths.h"

#include <optional>
#include <string>
#include <vector>

namespace vellaro {

// Names of the entries of `dir` (one level) ending in ".shp", any case, in
// listing order; in place of a zip file, its shapefiles as "{zip}/{member}"
// in the zip's order (the zip alone when it holds none or cannot be read);
// the zipped render theme a run writes beside its maps is left out.
// Throws std::filesystem::filesystem_error when it can't list.
std::vector<std::string> list_shapefiles(const fs::path &dir);

struct ColumnReading
{
    Encoding encoding = Encoding::Utf8;
    std::vector<std::string> columns; // file order, without "geometry"
};

// Encoding probe over "utf-8", "cp949", "euc-kr" on the first row, then the
// final read. Throws when the sample cannot be read.
ColumnReading read_columns(const fs::path &sample);

extern const std::vector<std::string> TAG_COLUMN_SET; // OSMTAG, TAG, FCLASS
extern const std::vector<std::string> NAME_COLUMN_SET; // NAME, NM, KOR_NM, JIBUN
extern const std::vector<std::string> SPLIT_COLUMN_SET; // SIGUNGU_CD, A1, ADM_CD, COL_ADM_SE

// First column (file order) whose upper-cased name is in `set`.
std::optional<std::string> find_default_column(const std::vector<std::string> &columns,
                                               const std::vector<std::string> &set);

} // namespace vellaro
