#pragma once
// The Mapsforge map writer's tag-mapping file for one run.

#include "Log.h"
#include "MapInput.h"
#include "Paths.h"

#include <memory>
#include <optional>
#include <string>

namespace vellaro {

class UnfinishedFiles;

// The first zoom levels of a map's objects: outlines (13 to 16) and label
// points with their names (15 to 18).
struct MapZooms
{
    int outlines = 13;
    int labels = 16;
    friend bool operator==(const MapZooms &, const MapZooms &) = default;
};

// The file's lines ('\n'-separated, last line ended): 13, and with the lot
// style one more per land category after the name.
std::string tag_mapping_content(const std::string &line_k, const std::string &line_v,
                                const std::string &point_k, const std::string &point_v,
                                MapZooms zooms = {});

// The rules of a tag-mapping file's text, read with a real XML parser: the
// <ways> and <pois> tags with their zoom levels. Throws
// mapwriter::MapWriteError (Korean) when the text is no such file.
mapwriter::TagRules tag_rules_of(const std::string &mapping_text);

// The tag mapping one run builds every map from, fixed when the run starts.
// The built-in writer takes it from memory and Osmosis from a private copy
// of the file (unique to the run, in the system's temporary folder, removed
// with this object or at the end of the program), so that another run
// rewriting the program folder's file meanwhile changes nothing here.
class RunMapping
{
public:
    // Writes the private copy; throws std::system_error when it cannot.
    explicit RunMapping(std::string content);
    ~RunMapping();
    RunMapping(const RunMapping &) = delete;
    RunMapping &operator=(const RunMapping &) = delete;

    const std::string &content() const { return content_; }
    const fs::path &file() const { return file_; }

private:
    std::string content_;
    fs::path file_;
    std::unique_ptr<UnfinishedFiles> temporary_;
};

// Whether a run can do without the program folder's mapping file: the
// built-in engine builds its maps from the rules in memory, Osmosis from a file.
enum class MappingNeed { Optional, Required };

// Writes `mapping_file`, logs the success or failure line; the path or none.
// A file that cannot be written is an error line when `need` is Required,
// a warning that the run goes on without it when Optional.
std::optional<fs::path> generate_mapping(const fs::path &mapping_file, const std::string &line_k,
                                         const std::string &line_v, const std::string &point_k,
                                         const std::string &point_v, const LogFn &log,
                                         MapZooms zooms = {},
                                         MappingNeed need = MappingNeed::Required);
// The same with the file's content made already (tag_mapping_content with `zooms`).
std::optional<fs::path> generate_mapping(const fs::path &mapping_file, const std::string &content,
                                         MapZooms zooms, const LogFn &log,
                                         MappingNeed need = MappingNeed::Required);

} // namespace vellaro
