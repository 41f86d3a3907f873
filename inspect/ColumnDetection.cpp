// Folder scan and column detection on a sample file's first row.

#include "ColumnDetection.h"

#include "FeatureTable.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

namespace vellaro {

const std::vector<std::string> TAG_COLUMN_SET = {"OSMTAG", "TAG", "FCLASS"};
const std::vector<std::string> NAME_COLUMN_SET = {"NAME", "NM", "KOR_NM", "JIBUN"};
const std::vector<std::string> SPLIT_COLUMN_SET = {"SIGUNGU_CD", "A1", "ADM_CD", "COL_ADM_SE"};

namespace {

bool ends_with_shp(const std::string &name)
{
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".shp";
}

// Full Unicode upper-casing, so that a name like "jıbun" (dotless i) matches
// as it would when upper-cased by any Unicode-aware program.
std::string upper_case(const std::string &s)
{
    std::string out;
    icu::UnicodeString::fromUTF8(s).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

} // namespace

std::vector<std::string> list_shapefiles(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
        std::string name = path_to_utf8(entry.path().filename());
        if (ends_with_shp(name))
            names.push_back(std::move(name));
    }
    return names;
}

ColumnReading read_columns(const fs::path &sample)
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    ColumnReading result;
    result.encoding = Encoding::Utf8;
    for (Encoding enc : {Encoding::Utf8, Encoding::Cp949, Encoding::EucKr}) {
        try {
            FeatureTable table
                = read_shapefile(sample, ReadOptions {enc, true, std::nullopt, std::nullopt}, geos);
            result.encoding = enc;
            result.columns = std::move(table.columns);
            return result;
        } catch (const std::exception &) {
            // not this encoding, or not readable at all: the next one
        }
    }
    // No encoding reads it: the failure of utf-8 is the one to tell.
    FeatureTable table = read_shapefile(
        sample, ReadOptions {result.encoding, true, std::nullopt, std::nullopt}, geos);
    result.columns = std::move(table.columns);
    return result;
}

std::optional<std::string> find_default_column(const std::vector<std::string> &columns,
                                               const std::vector<std::string> &set)
{
    for (const std::string &col : columns) {
        const std::string up = upper_case(col);
        if (std::find(set.begin(), set.end(), up) != set.end())
            return col;
    }
    return std::nullopt;
}

} // namespace vellaro
