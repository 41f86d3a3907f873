// The command line of vellaro-convert: the table of options, the parse into
// typed choices, and the choices laid over the window's proposal.

#include "CommandLine.h"

#include "OptionTables.h"

#include <algorithm>
#include <charconv>

namespace vellaro::cli {

namespace {

// Printed first by usage_text(); the help texts of the option table follow it directly, so this
// one has to end with the heading line and its newline.
const char *const kUsageHead = R"(사용법: vellaro-convert [옵션] 폴더

폴더 안의 모든 셰이프파일(.shp)을 Mapsforge 지도(.map)로 바꿉니다. 창의
"🚀 지도 생성" 버튼과 같은 일을 합니다. 옵션이 없으면 창이 그 폴더에 제안하는
값을 씁니다: 찾아낸 Tag, Name, 분할 컬럼, 분할 컬럼이 있으면 자동 분할, 인코딩
Auto, 파일마다 자기 좌표계.

옵션:
)";

// The raw string opens with a newline, which sets a blank line between the last option's help and
// this text. The exit statuses listed here have to agree with run_command().
const char *const kUsageTail = R"(
vellaro-convert --render 지도.map 그림.png [--zoom Z] [--center 위도,경도] [--size 가로x세로]
  지도를 창의 지도 보기와 같이 PNG 그림으로 그립니다 (기본: 확대 16, 자료의 가운데, 1024x1024)

폴더의 셰이프파일마다 컬럼이 다르면 옵션이 없는 한 파일마다 제 Name 컬럼과
분할 컬럼을 씁니다 (어떤 파일이 무엇을 쓰는지 로그에 나옵니다).
--tag-column, --name-column, --split으로 고른 컬럼은 모든 파일에 씁니다. 어느
셰이프파일에도 없는 컬럼이면 컬럼 목록을 알려 주고 끝나며, 그 컬럼이 없는
파일은 그 파일의 컬럼을 알려 주며 실패합니다.

종료 상태: 모든 파일(지역)이 확인된 지도가 되면 0, 하나라도 실패하거나 폴더에
셰이프파일이 없으면 1, 옵션이 잘못되면 2, 신호(Ctrl-C 등)로 중지되면
128+신호 번호(SIGINT 130, SIGTERM 143).
)";

// Finds the style whose key and value, joined by "=", equal the whole argument: "highway=path"
// matches the entry with key highway and value path. Case and spaces count, and a pair outside the
// table is refused even when it is well formed. `option` serves only to name the option in the
// error.
TagPair style_of(const std::string &text, const std::vector<StyleOption> &options,
                 const char *option)
{
    for (const StyleOption &o : options)
        if (o.tag.key + "=" + o.tag.value == text)
            return o.tag;
    throw UsageError(std::string(option) + ": 알 수 없는 스타일입니다: '" + text + "'");
}

// A count of workers: a whole number from 1 up, in decimal digits alone.
int jobs_of(const std::string &text)
{
    int n = 0;
    // from_chars needs the end pointer to tell whether the whole text was read. For "4x" it gives
    // 4 and stops at the x, so `at` differs from `end` and the text is refused. A number too large
    // for int comes back as an error code, and "0" fails the test for n < 1.
    const char *end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() || at != end || n < 1)
        throw UsageError("--jobs: 1 이상의 정수여야 합니다 (동시에 변환할 파일 수): '" + text
                         + "'");
    return n;
}

// A first zoom level among `choices`.
int zoom_of(const std::string &text, const std::vector<std::string> &choices, const char *option)
{
    // The text must equal one of the choices exactly, so "016" is refused although it has the
    // value 16, and std::stoi below only gets a text from the list. The message gives the first
    // and last choices as the limits, so the list must be in ascending order and not empty.
    if (std::find(choices.begin(), choices.end(), text) == choices.end())
        throw UsageError(std::string(option) + ": " + choices.front() + "에서 " + choices.back()
                         + " 사이의 확대 수준이어야 합니다: '" + text + "'");
    return std::stoi(text);
}

void set_encoding(CommandLine &c, const std::string &v)
{
    if (std::find(ENCODING_CHOICES.begin(), ENCODING_CHOICES.end(), v) == ENCODING_CHOICES.end())
        throw UsageError("--encoding: 알 수 없는 인코딩입니다: '" + v + "'");
    c.encoding = v;
}

void set_crs(CommandLine &c, const std::string &v)
{
    // An entry without a code can't be named here. Leaving --crs out is the way to keep the data's
    // own coordinate system.
    const bool known = std::any_of(CRS_OPTIONS.begin(), CRS_OPTIONS.end(),
                                   [&](const CrsOption &o) { return o.code && *o.code == v; });
    if (!known)
        throw UsageError("--crs: 알 수 없는 좌표계입니다: '" + v + "'");
    c.crs = v;
}

// 전체 stores an empty optional, meaning no digit count, while 5 and 2 store the count itself. Any
// other text is refused, other numbers included.
void set_split_length(CommandLine &c, const std::string &v)
{
    if (v == "전체")
        c.split_prefix = std::optional<std::size_t>();
    else if (v == "5")
        c.split_prefix = std::optional<std::size_t>(5);
    else if (v == "2")
        c.split_prefix = std::optional<std::size_t>(2);
    else
        throw UsageError("--split-length: 전체, 5, 2 중 하나여야 합니다: '" + v + "'");
}

void set_engine(CommandLine &c, const std::string &v)
{
    const std::optional<EngineChoice> engine = engine_from_word(v);
    if (!engine)
        throw UsageError("--engine: auto, native, osmosis 중 하나여야 합니다: '" + v + "'");
    c.engine = *engine;
}

// Gives the table entry for a name or alias, or null when the argument is no option, which
// parse_command_line() then treats as a folder or an error. The pointer stays valid because the
// table is constant.
const CommandOption *option_named(std::string_view name)
{
    // The alias is compared only when there is one. Otherwise an empty argument would equal the
    // empty alias of the first entry and be taken for --encoding.
    for (const CommandOption &o : kCommandOptions)
        if (o.name == name || (!o.alias.empty() && o.alias == name))
            return &o;
    return nullptr;
}

} // namespace

// Each row holds the name, the alias, whether a value follows, the function that stores the
// choice, and the help text. Parsing and help both read this table, so a new option needs one row
// here, and its place decides where the help shows it. An option that takes no value has its
// function called with an empty string.
const std::vector<CommandOption> kCommandOptions = {
    {"--encoding", "", true, set_encoding,
     "  --encoding {Auto,cp949,utf-8,euc-kr}   속성 글자의 인코딩\n"},
    {"--tag-column", "", true, [](CommandLine &c, const std::string &v) { c.tag_column = v; },
     "  --tag-column 이름                      Tag 컬럼\n"},
    {"--name-column", "", true, [](CommandLine &c, const std::string &v) { c.name_column = v; },
     "  --name-column 이름                     필지 이름(지번)으로 쓸 컬럼\n"},
    {"--crs", "", true, set_crs,
     "  --crs EPSG:코드                        입력 좌표계 (EPSG:5179, EPSG:5174, EPSG:5186,\n"
     "                                         EPSG:5181, EPSG:4326, EPSG:5187, EPSG:32652);\n"
     "                                         기본값: 데이터의 좌표계\n"},
    {"--line-style", "", true,
     [](CommandLine &c, const std::string &v) {
         // The style table is read when the option is parsed, not while this table is being built,
         // so the two need no set order of initialisation.
         c.line_style = style_of(v, DEFAULT_LINE_OPTIONS, "--line-style");
     },
     "  --line-style 키=값                     필지 테두리 태그 (highway=path,\n"
     "                                         highway=track, highway=residential,\n"
     "                                         boundary=administrative, waterway=stream,\n"
     "                                         barrier=fence, cadastre=parcel)\n"},
    {"--point-style", "", true,
     [](CommandLine &c, const std::string &v) {
         c.point_style = style_of(v, DEFAULT_POINT_OPTIONS, "--point-style");
     },
     "  --point-style 키=값                    중심점 태그 (place=locality, natural=peak,\n"
     "                                         tourism=attraction, natural=point,\n"
     "                                         cadastre=lot)\n"},
    {"--outline-zoom", "", true,
     [](CommandLine &c, const std::string &v) {
         c.outline_zoom = zoom_of(v, OUTLINE_ZOOM_CHOICES, "--outline-zoom");
     },
     "  --outline-zoom {13,14,15,16}           필지 경계가 보이기 시작하는 확대 수준 (기본 13)\n"},
    {"--label-zoom", "", true,
     [](CommandLine &c, const std::string &v) {
         c.label_zoom = zoom_of(v, LABEL_ZOOM_CHOICES, "--label-zoom");
     },
     "  --label-zoom {15,16,17,18}             지번이 보이기 시작하는 확대 수준 (기본 16)\n"},
    {"--split", "", true, [](CommandLine &c, const std::string &v) { c.split_column = v; },
     "  --split 컬럼                           컬럼의 지역 코드로 자동 분할\n"},
    {"--no-split", "", false, [](CommandLine &c, const std::string &) { c.no_split = true; },
     "  --no-split                             분할하지 않음\n"},
    {"--split-length", "", true, set_split_length,
     "  --split-length {전체,5,2}              지역을 가르는 코드 자릿수\n"},
    {"--engine", "", true, set_engine,
     "  --engine {auto,native,osmosis}         지도 엔진: native 내장 엔진 (기본값; auto도\n"
     "                                         내장), osmosis Osmosis와 Mapsforge 지도\n"
     "                                         작성기 (프로그램 폴더에 osmosis-0.48.3과\n"
     "                                         java8이 있어야 합니다)\n"},
    {"--jobs", "", true, [](CommandLine &c, const std::string &v) { c.jobs = jobs_of(v); },
     "  --jobs N                               동시에 변환할 파일(분할 모드: 구역) 수;\n"
     "                                         기본값: 이 프로그램이 쓸 수 있는 CPU 코어 수\n"},
    {"--no-osm", "", false, [](CommandLine &c, const std::string &) { c.no_osm = true; },
     "  --no-osm                               OSM 파일을 남기지 않음: 내장 엔진은 만들지\n"
     "                                         않고, Osmosis는 지도를 만든 뒤 지웁니다\n"},
    {"--sample", "", true, [](CommandLine &c, const std::string &v) { c.sample = v; },
     "  --sample 폴더                          시험용 예제 셰이프파일을 폴더에 만듦\n"},
    {"--help", "-h", false, [](CommandLine &c, const std::string &) { c.help = true; },
     "  --help                                 이 도움말\n"},
};

std::string usage_text()
{
    std::string text = kUsageHead;
    for (const CommandOption &o : kCommandOptions)
        text += o.help;
    return text + kUsageTail;
}

// Turns the arguments into choices without touching the disk; whether the folder exists is for the
// caller to check. Options and the folder may come in any order, and an option given twice keeps
// its last value. The first error throws, even when --help is also present.
CommandLine parse_command_line(const std::vector<std::string> &args)
{
    CommandLine c;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (const CommandOption *o = option_named(a)) {
            if (o->takes_value && i + 1 >= args.size())
                throw UsageError(a + ": 값이 필요합니다");
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash, and ++i keeps the loop from reading it again as an option or folder.
            o->apply(c, o->takes_value ? args[++i] : std::string());
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this test and is taken as a folder name.
            throw UsageError("알 수 없는 옵션입니다: " + a);
        } else if (c.folder.empty()) {
            c.folder = a;
        } else {
            throw UsageError("폴더는 하나만 지정할 수 있습니다");
        }
    }
    // Tested after the loop so that the order of the two options makes no difference.
    if (c.split_column && c.no_split)
        throw UsageError("--split과 --no-split은 함께 쓸 수 없습니다");
    if (!c.help && !c.sample && c.folder.empty())
        throw UsageError("변환할 폴더를 지정하세요");
    return c;
}

// Throws for the first named column missing from `columns`, and lists those that exist. `sample`
// only tells the user whose columns they are.
void check_columns(const CommandLine &c, const std::vector<std::string> &columns,
                   const std::string &sample)
{
    const auto check
        = [&](const std::optional<std::string> &name, const char *option, bool empty_means_none) {
              // An empty name passes for --tag-column and --name-column, where it means no column.
              // --split has no such meaning, so there an empty name is looked up like any other.
              if (!name || (empty_means_none && name->empty()))
                  return;
              if (std::find(columns.begin(), columns.end(), *name) != columns.end())
                  return;
              std::string listed;
              for (const std::string &col : columns)
                  listed += (listed.empty() ? "" : ", ") + col;
              throw UsageError(std::string(option) + ": '" + *name + "' 컬럼이 없습니다. " + sample
                               + "의 컬럼: " + (listed.empty() ? "(없음)" : listed));
          };
    check(c.tag_column, "--tag-column", true);
    check(c.name_column, "--name-column", true);
    check(c.split_column, "--split", false);
}

// Expects `s` to hold the proposal for the folder already: a choice that was not given leaves the
// proposed value standing. Call it after check_columns(), as names are copied here unchecked.
void apply_command_line(const CommandLine &c, RunSettings &s)
{
    if (c.encoding)
        s.enc_opt = *c.encoding;
    // An empty name counts as given, so it replaces a proposed Tag column with none.
    if (c.tag_column)
        s.sel_tag = *c.tag_column;
    // A column named here goes for every file, whatever each proposed.
    if (c.name_column) {
        s.sel_name = *c.name_column;
        s.name_column_of.clear();
    }
    if (c.crs)
        s.target_crs_code = *c.crs;
    if (c.line_style)
        s.line_style = *c.line_style;
    if (c.point_style)
        s.point_style = *c.point_style;
    if (c.outline_zoom)
        s.outline_zoom = *c.outline_zoom;
    if (c.label_zoom)
        s.label_zoom = *c.label_zoom;
    if (c.split_column) {
        // Switched on explicitly, because the proposal leaves splitting off when it found no split
        // column.
        s.split = true;
        s.split_col = *c.split_column;
        // The columns proposed file by file are dropped, so that the one named here applies to all
        // files.
        s.split_column_of.clear();
    }
    if (c.no_split)
        s.split = false;
    if (c.split_prefix)
        s.split_prefix = *c.split_prefix;
    // Copied without a test, unlike the optional choices: the value `c` holds when --engine is
    // absent replaces whatever `s` had.
    s.engine = c.engine;
    if (c.jobs)
        s.jobs = *c.jobs;
    // Also set on every call, so without --no-osm the OSM files are kept.
    s.keep_osm = !c.no_osm;
}

} // namespace vellaro::cli
