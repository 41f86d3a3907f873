// Every name a run gives what it writes, and the settling of a run's map names.
#include "OutputNames.h"

#include "FileName.h"
#include "RegionTable.h"
#include "Unicode.h"

#include <unicode/uchar.h>

namespace vellaro {

std::string output_base_name(const fs::path &shp_path,
                             const std::optional<std::string> &forced_name)
{
    if (forced_name && !forced_name->empty())
        return *forced_name;
    // The last extension runs from the last dot on; a leading dot starts none.
    std::string name = path_to_utf8(shp_path.filename());
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.find_first_not_of('.') < dot)
        name.resize(dot);
    return name;
}

std::optional<std::string> region_code_in_name(std::string_view name)
{
    std::size_t run_start = 0;
    int run_length = 0;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const char32_t c = next_code_point(name, i);
        if (u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER) {
            if (run_length == 0)
                run_start = at;
            if (++run_length == 5)
                return std::string(name.substr(run_start, i - run_start));
        } else {
            run_length = 0;
        }
    }
    return std::nullopt;
}

std::optional<std::string> forced_name_for(std::string_view shp_name, const RegionTable &regions)
{
    const auto code = region_code_in_name(shp_name);
    if (!code)
        return std::nullopt;
    const std::string name = regions.get_korean_name(*code);
    if (name == *code)
        return std::nullopt;
    // The region table is the user's text: its names must not lead out of the folder.
    return safe_file_base(name + "_" + *code);
}

std::optional<std::string> OutputNames::claim(const fs::path &shp,
                                              const std::optional<std::string> &forced)
{
    const std::string base = output_base_name(shp, forced);
    if (taken_.insert(fold_case(base)).second)
        return std::nullopt;
    // Taken: first the file's own base name after the taken one, then numbers.
    const std::string own = output_base_name(shp, std::nullopt);
    if (own != base) {
        std::string candidate = base + "_" + own;
        if (taken_.insert(fold_case(candidate)).second)
            return candidate;
    }
    for (int n = 2;; ++n) {
        std::string candidate = base + "_" + std::to_string(n);
        if (taken_.insert(fold_case(candidate)).second)
            return candidate;
    }
}

std::string OutputNames::fold_case(std::string name)
{
    // File systems on Windows and macOS ignore the case of ASCII letters.
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

std::vector<SettledName> settle_output_names(const fs::path &dir,
                                             const std::vector<fs::path> &files,
                                             const RegionTable &regions)
{
    std::vector<SettledName> settled;
    settled.reserve(files.size());
    OutputNames names;
    for (const fs::path &file : files) {
        const std::string name = path_to_utf8(file);
        const fs::path shp = dir / file;
        // A member of a zip is named by its own name, as if it lay beside the zip.
        SettledName s {forced_name_for(path_to_utf8(file.filename()), regions), std::nullopt};
        if (const auto distinct = names.claim(shp, s.forced)) {
            s.renamed = name_taken_line(output_base_name(shp, s.forced), name, *distinct);
            s.forced = distinct;
        }
        settled.push_back(std::move(s));
    }
    return settled;
}

std::string name_taken_line(const std::string &taken, const std::string &file_name,
                            const std::string &distinct)
{
    return "⚠️ '" + map_file_name(taken) + "'은(는) 이번 작업에서 이미 만든 지도입니다. '"
        + file_name + "'의 지도는 '" + map_file_name(distinct) + "'(으)로 만듭니다.";
}

std::string split_base_name(const std::string &code, const RegionTable &regions)
{
    const std::string name = regions.get_korean_name(code);
    return safe_file_base(name != code ? name + "_" + code : "Region_" + code);
}

std::string split_file_name(const std::string &code, const RegionTable &regions)
{
    return split_base_name(code, regions) + ".shp";
}

fs::path set_aside_name(const fs::path &map)
{
    return path_from_utf8(path_to_utf8(map) + ".불완전");
}

} // namespace vellaro
