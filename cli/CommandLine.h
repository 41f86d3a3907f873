#pragma once
// The command line of vellaro-convert: its options in one table, parsed into
// typed choices (or a usage error), and laid over the window's proposal.

#include "MapEngine.h"
#include "RunPlan.h"
#include "TagPair.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro::cli {

// A command line the command refuses; the message (Korean) says why.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// What the command line chooses; a choice left out stays the window's proposal.
struct CommandLine
{
    bool help = false;
    std::string folder;
    std::optional<std::string> encoding; // one of ENCODING_CHOICES
    std::optional<std::string> tag_column;
    std::optional<std::string> name_column;
    std::optional<std::string> crs; // a code of CRS_OPTIONS
    std::optional<TagPair> line_style;
    std::optional<TagPair> point_style;
    std::optional<int> outline_zoom; // one of OUTLINE_ZOOM_CHOICES
    std::optional<int> label_zoom; // one of LABEL_ZOOM_CHOICES
    std::optional<std::string> split_column;
    bool no_split = false;
    // --split-length: the leading characters of the code that name a region
    // (the inner none: the whole code).
    std::optional<std::optional<std::size_t>> split_prefix;
    EngineChoice engine = EngineChoice::Auto;
    std::optional<int> jobs;
    bool no_osm = false;
    std::optional<std::string> sample; // --sample: the folder to write the sample into
};

// One option: its name, whether a value follows it, what it sets (throwing
// UsageError for a value it refuses), and its lines of the help text.
struct CommandOption
{
    std::string_view name;
    std::string_view alias; // another spelling, or empty
    bool takes_value;
    void (*apply)(CommandLine &line, const std::string &value);
    std::string_view help;
};

// Every option, in the order the help text lists them.
extern const std::vector<CommandOption> kCommandOptions;

// The help text ("사용법: vellaro-convert ...").
std::string usage_text();

// The arguments after the program's name. Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string> &args);

// A column named on the command line must be one of the shapefiles'
// (`columns`, of what `sample` names): a misspelt name would otherwise fail
// every file. Throws UsageError listing the columns.
void check_columns(const CommandLine &line, const std::vector<std::string> &columns,
                   const std::string &sample);

// The choices of `line` laid over `settings`.
void apply_command_line(const CommandLine &line, RunSettings &settings);

} // namespace vellaro::cli
