#pragma once
// Every name a run gives what it writes: maps, OSM files, build scripts,
// split shapefiles, set-aside maps, and the settling of a run's map names.

#include "Paths.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vellaro {

class RegionTable;

// "{base}.map" and "{base}.osm": a file's map and OSM file in its output folder.
inline std::string map_file_name(const std::string &base)
{
    return base + ".map";
}
inline std::string osm_file_name(const std::string &base)
{
    return base + ".osm";
}
// "run_{base}{extension}": the map-build script (extension ".sh" or ".bat").
inline std::string script_file_name(const std::string &base, std::string_view extension)
{
    return "run_" + base + std::string(extension);
}

// base name: forced_name when non-empty, else the file name without its last extension.
std::string output_base_name(const fs::path &shp_path,
                             const std::optional<std::string> &forced_name);

// Five-digit region code in a file name: the first five digits of the leftmost
// run of at least five decimal digits (any Unicode Nd digit).
std::optional<std::string> region_code_in_name(std::string_view name);
// "{region name}_{code}" when the region table knows the name's code, cleaned
// up by safe_file_base so that it names a file directly in the output folder.
std::optional<std::string> forced_name_for(std::string_view shp_name, const RegionTable &regions);

// The output names a run has given its maps, so that it never overwrites a
// map it made itself.
class OutputNames
{
public:
    // Takes the output name of `shp` (the forced name, else the file's own base
    // name). When the run has already used it, gives a distinct name instead
    // (the file's own base name after the taken one, else a number) and takes that.
    std::optional<std::string> claim(const fs::path &shp, const std::optional<std::string> &forced);

private:
    static std::string fold_case(std::string name);
    std::unordered_set<std::string> taken_;
};

// The warning that a file's map takes `distinct` because the run already
// made `taken` ("⚠️ '{taken}.map'은(는) 이번 작업에서 이미 만든 지도입니다.
// ...").
std::string name_taken_line(const std::string &taken, const std::string &file_name,
                            const std::string &distinct);

// The output name of one file of an ordinary run, settled before any file starts.
struct SettledName
{
    std::optional<std::string> forced; // none: the file's own base name
    std::optional<std::string> renamed; // the line saying the name was taken
};
// The names of `files` (in `dir`) in list order, so that no name depends on
// which worker gets there first.
std::vector<SettledName> settle_output_names(const fs::path &dir,
                                             const std::vector<fs::path> &files,
                                             const RegionTable &regions);

// "{region name}_{code}" or "Region_{code}", with characters that cannot
// stand in a Windows file name replaced by '_': a region's split shapefile
// and map in the split folder.
std::string split_base_name(const std::string &code, const RegionTable &regions);
// split_base_name with ".shp".
std::string split_file_name(const std::string &code, const RegionTable &regions);

// "{map}.불완전": where a map that failed the read-back is set aside.
fs::path set_aside_name(const fs::path &map);

// "{file}.임시": where a map or OSM file is written until it is whole (and
// the map verified), beside the file it then replaces in one rename.
fs::path work_name(const fs::path &file);
// True for a work name of a map or an OSM file ("*.map.임시", "*.osm.임시"):
// what a run that could not finish (the program killed) leaves behind.
bool is_work_name(const fs::path &file);

} // namespace vellaro
