// Folder scan and column detection on a sample file's first row.

#include "ColumnDetection.h"

#include "FeatureTable.h"
#include "InputFile.h"
#include "ThemeFiles.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

namespace vellaro {

const std::vector<std::string> TAG_COLUMN_SET = {"OSMTAG", "TAG", "FCLASS"};
const std::vector<std::string> NAME_COLUMN_SET = {"NAME", "NM", "KOR_NM", "JIBUN"};
const std::vector<std::string> SPLIT_COLUMN_SET = {"SIGUNGU_CD", "A1", "ADM_CD", "COL_ADM_SE"};

namespace {

// Full Unicode upper-casing, so that a name like "jıbun" (dotless i) matches
// as it would when upper-cased by any Unicode-aware program.
std::string upper_case(const std::string &s)
{
    std::string out;
    icu::UnicodeString::fromUTF8(s).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// The shapefiles in a zip as "{zip}/{member}"; a zip that cannot be read, or
// holds none, as itself, so that the run says why it gives no map.
void list_zip(const fs::path &zip, const std::string &name, std::vector<std::string> &names)
{
    std::vector<std::string> members;
    try {
        members = zip_shapefiles(zip);
    } catch (const std::exception &) {
    }
    if (members.empty())
        names.push_back(name);
    for (const std::string &member : members)
        names.push_back(std::string(name).append("/").append(member));
}

} // namespace

std::vector<std::string> list_shapefiles(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
        std::string name = path_to_utf8(entry.path().filename());
        std::error_code ec;
        if (has_zip_extension(name) && entry.is_regular_file(ec)) {
            // The zipped render theme an earlier run wrote beside its maps.
            if (name != kThemeZipName)
                list_zip(entry.path(), name, names);
            continue;
        }
        if (has_shp_extension(name))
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
