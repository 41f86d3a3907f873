// vellaro-convert: the conversion run without a window, for servers, scripts
// and machines without a display. Same code, same program folder, same log lines.

#include "BundledData.h"
#include "ChildProcess.h"
#include "ColumnDetection.h"
#include "Console.h"
#include "ConversionRun.h"
#include "FrontEnd.h"
#include "OptionTables.h"
#include "RegionTable.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vellaro;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char *const kUsage = R"(사용법: vellaro-convert [옵션] 폴더

폴더 안의 모든 셰이프파일(.shp)을 Mapsforge 지도(.map)로 바꿉니다. 창의
"🚀 지도 생성" 버튼과 같은 일을 합니다. 옵션이 없으면 창이 그 폴더에 제안하는
값을 씁니다: 찾아낸 Tag, Name, 분할 컬럼, 분할 컬럼이 있으면 자동 분할, 인코딩
Auto, 파일마다 자기 좌표계.

옵션:
  --encoding {Auto,cp949,utf-8,euc-kr}   속성 글자의 인코딩
  --tag-column 이름                      Tag 컬럼
  --name-column 이름                     필지 이름(지번)으로 쓸 컬럼
  --crs EPSG:코드                        입력 좌표계 (EPSG:5179, EPSG:5174, EPSG:5186,
                                         EPSG:5181, EPSG:4326, EPSG:5187, EPSG:32652);
                                         기본값: 데이터의 좌표계
  --line-style 키=값                     필지 테두리 태그 (highway=path,
                                         highway=track, highway=residential,
                                         boundary=administrative, waterway=stream,
                                         barrier=fence)
  --point-style 키=값                    중심점 태그 (place=locality, natural=peak,
                                         tourism=attraction, natural=point)
  --split 컬럼                           컬럼의 지역 코드로 자동 분할
  --no-split                             분할하지 않음
  --split-length {전체,5,2}              지역을 가르는 코드 자릿수
  --engine {auto,native,osmosis}         지도 엔진: native 내장 엔진 (기본값; auto도
                                         내장), osmosis Osmosis와 Mapsforge 지도
                                         작성기 (프로그램 폴더에 osmosis-0.48.3과
                                         java8이 있어야 합니다)
  --jobs N                               동시에 변환할 파일(분할 모드: 구역) 수;
                                         기본값: CPU 코어 수
  --no-osm                               OSM 파일을 남기지 않음: 내장 엔진은 만들지
                                         않고, Osmosis는 지도를 만든 뒤 지웁니다
  --help                                 이 도움말

--tag-column, --name-column, --split의 컬럼은 첫 셰이프파일에 있어야 합니다
(없으면 그 파일의 컬럼을 알려 주고 끝납니다).

종료 상태: 모든 파일(지역)이 확인된 지도가 되면 0, 하나라도 실패하거나 폴더에
셰이프파일이 없으면 1, 옵션이 잘못되면 2, 신호(Ctrl-C 등)로 중지되면
128+신호 번호(SIGINT 130, SIGTERM 143).
)";

struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class ConsoleHost : public RunHost
{
public:
    ConsoleHost()
        : colour_(is_terminal(stdout))
    {
    }

    void log(const std::string &msg, LogTag tag) override
    {
        const char *on = colour_ ? colour_for(tag) : "";
        const char *off = (colour_ && *on) ? "\033[0m" : "";
        // Every line of a message carries its tag's colour.
        std::size_t start = 0;
        while (true) {
            const std::size_t nl = msg.find('\n', start);
            const std::string line = msg.substr(start, nl == std::string::npos ? nl : nl - start);
            std::cout << on << line << off << '\n';
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
        std::cout.flush();
    }
    void set_status(const std::string &) override { }
    void set_progress(int, int) override { }
    void show_info(const std::string &, const std::string &) override { } // answered at once
    void run_finished() override { std::cout.flush(); }

private:
    static const char *colour_for(LogTag tag)
    {
        switch (tag) {
        case LogTag::Info:
            return "\033[92m";
        case LogTag::Warn:
            return "\033[93m";
        case LogTag::Error:
            return "\033[91m";
        case LogTag::Debug:
            return "\033[96m";
        case LogTag::None:
            break;
        }
        return "";
    }
    bool colour_;
};

TagPair parse_style(const std::string &text, const std::vector<StyleOption> &options,
                    const char *option)
{
    for (const StyleOption &o : options)
        if (o.tag.key + "=" + o.tag.value == text)
            return o.tag;
    throw UsageError(std::string(option) + ": 알 수 없는 스타일입니다: '" + text + "'");
}

// A count of workers: a whole number from 1 up, in decimal digits alone.
int parse_jobs(const std::string &text)
{
    int n = 0;
    const char *end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() || at != end || n < 1)
        throw UsageError("--jobs: 1 이상의 정수여야 합니다 (동시에 변환할 파일 수): '" + text
                         + "'");
    return n;
}

struct Choices
{
    std::optional<std::string> encoding, tag_column, name_column, crs, split_column, split_length;
    std::optional<TagPair> line_style, point_style;
    EngineChoice engine = EngineChoice::Auto;
    std::optional<int> jobs;
    bool no_split = false;
    bool no_osm = false;
    std::string folder;
};

Choices parse_arguments(const std::vector<std::string> &args, bool &help)
{
    Choices c;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw UsageError(a + ": 값이 필요합니다");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--encoding") {
            c.encoding = value();
            bool known = false;
            for (const std::string &e : ENCODING_CHOICES)
                known = known || e == *c.encoding;
            if (!known)
                throw UsageError("--encoding: 알 수 없는 인코딩입니다: '" + *c.encoding + "'");
        } else if (a == "--tag-column") {
            c.tag_column = value();
        } else if (a == "--name-column") {
            c.name_column = value();
        } else if (a == "--crs") {
            c.crs = value();
            bool known = false;
            for (const CrsOption &o : CRS_OPTIONS)
                known = known || (o.code && *o.code == *c.crs);
            if (!known)
                throw UsageError("--crs: 알 수 없는 좌표계입니다: '" + *c.crs + "'");
        } else if (a == "--line-style") {
            c.line_style = parse_style(value(), DEFAULT_LINE_OPTIONS, "--line-style");
        } else if (a == "--point-style") {
            c.point_style = parse_style(value(), DEFAULT_POINT_OPTIONS, "--point-style");
        } else if (a == "--split") {
            c.split_column = value();
        } else if (a == "--no-split") {
            c.no_split = true;
        } else if (a == "--split-length") {
            const std::string v = value();
            if (v == "전체")
                c.split_length = SPLIT_LEN_CHOICES.at(0);
            else if (v == "5")
                c.split_length = SPLIT_LEN_CHOICES.at(1);
            else if (v == "2")
                c.split_length = SPLIT_LEN_CHOICES.at(2);
            else
                throw UsageError("--split-length: 전체, 5, 2 중 하나여야 합니다: '" + v + "'");
        } else if (a == "--engine") {
            const std::string v = value();
            const std::optional<EngineChoice> engine = engine_from_word(v);
            if (!engine)
                throw UsageError("--engine: auto, native, osmosis 중 하나여야 합니다: '" + v + "'");
            c.engine = *engine;
        } else if (a == "--jobs") {
            c.jobs = parse_jobs(value());
        } else if (a == "--no-osm") {
            c.no_osm = true;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("알 수 없는 옵션입니다: " + a);
        } else if (c.folder.empty()) {
            c.folder = a;
        } else {
            throw UsageError("폴더는 하나만 지정할 수 있습니다");
        }
    }
    if (c.split_column && c.no_split)
        throw UsageError("--split과 --no-split은 함께 쓸 수 없습니다");
    if (!help && c.folder.empty())
        throw UsageError("변환할 폴더를 지정하세요");
    return c;
}

// The window's defaults and what it proposes for `folder`, with the columns
// of its first shapefile (none when it cannot be read). Throws when the folder
// cannot be listed.
RunSettings proposed_settings(const std::string &folder, const LogFn &log,
                              std::optional<std::vector<std::string>> &columns)
{
    RunSettings s;
    s.target_dir = folder;
    s.line_style = DEFAULT_LINE_OPTIONS.front().tag;
    s.point_style = DEFAULT_POINT_OPTIONS.front().tag;
    s.split_len_str = std::string(DEFAULT_SPLIT_LEN_CHOICE);
    s.shp_files = list_working_folder(path_from_utf8(folder), log);
    if (const auto p = propose_columns(path_from_utf8(folder), s.shp_files, log)) {
        columns = p->reading.columns;
        s.sel_tag = p->tag_column.value_or("");
        s.sel_name = p->name_column.value_or("");
        s.split_col = p->split_column.value_or("");
        s.split = p->split_column.has_value();
    }
    return s;
}

// A column named on the command line must be one of the first shapefile's:
// a misspelt name would otherwise give maps without their lot numbers.
void check_columns(const Choices &c, const std::vector<std::string> &columns,
                   const std::string &sample)
{
    const auto check
        = [&](const std::optional<std::string> &name, const char *option, bool empty_means_none) {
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

// The options given on the command line, over the proposal.
void apply_choices(const Choices &c, RunSettings &s)
{
    if (c.encoding)
        s.enc_opt = *c.encoding;
    if (c.tag_column)
        s.sel_tag = *c.tag_column;
    if (c.name_column)
        s.sel_name = *c.name_column;
    if (c.crs)
        s.target_crs_code = *c.crs;
    if (c.line_style)
        s.line_style = *c.line_style;
    if (c.point_style)
        s.point_style = *c.point_style;
    if (c.split_column) {
        s.split = true;
        s.split_col = *c.split_column;
    }
    if (c.no_split)
        s.split = false;
    if (c.split_length)
        s.split_len_str = *c.split_length;
    s.engine = c.engine;
    if (c.jobs)
        s.jobs = *c.jobs;
    s.keep_osm = !c.no_osm;
}

int run(const std::vector<std::string> &args)
{
    bool help = false;
    Choices c;
    try {
        c = parse_arguments(args, help);
        if (help) {
            std::cout << kUsage;
            return kExitOk;
        }
        std::error_code ec;
        if (!fs::is_directory(path_from_utf8(c.folder), ec))
            throw UsageError("폴더가 아닙니다: " + c.folder);
    } catch (const UsageError &e) {
        std::cerr << "vellaro-convert: " << e.what() << "\n"
                  << "사용법은 'vellaro-convert --help'로 보세요.\n";
        return kExitUsage;
    }

    ConsoleHost host;
    const LogFn log = [&host](const std::string &m, LogTag t) { host.log(m, t); };
    const AppPaths paths = AppPaths::of_program(program_folder());

    // What the window does at start-up and when the folder is chosen.
    RegionTable regions;
    load_region_table(paths, regions, log);
    RunSettings s;
    std::optional<std::vector<std::string>> columns;
    try {
        s = proposed_settings(c.folder, log, columns);
    } catch (const std::exception &e) {
        std::cerr << "vellaro-convert: 폴더를 읽을 수 없습니다: " << c.folder << ": " << e.what()
                  << "\n";
        return kExitUsage;
    }
    if (s.shp_files.empty()) {
        host.log(no_shapefiles_message(c.folder), LogTag::Error);
        return kExitFailed;
    }
    try {
        // A first file that cannot be read is reported by the run itself.
        if (columns)
            check_columns(c, *columns, s.shp_files.front());
    } catch (const UsageError &e) {
        std::cerr << "vellaro-convert: " << e.what() << "\n";
        return kExitUsage;
    }
    apply_choices(c, s);

    // Ctrl-C, `timeout`, a service manager or a closed terminal: the run stops
    // at once (its map build with the build's whole process group), removes
    // the unfinished map, and the command ends with 128 + the signal.
    const auto stop = std::make_shared<StopFlag>();
    const auto stop_signal = std::make_shared<std::atomic<int>>(0);
    on_termination_request([stop, stop_signal](int sig) {
        *stop_signal = sig;
        stop->request();
    });
    RunContext ctx(host, paths, regions, stop);
    const RunOutcome outcome = run_process(s, ctx);
    if (*stop_signal != 0)
        return 128 + *stop_signal;
    return (outcome.aborted || outcome.failed > 0) ? kExitFailed : kExitOk;
}

} // namespace

// Opened from Explorer, the command has a console window of its own that
// closes with it: it says what it is, how to use it and where the window
// program is, and keeps the window open until a key is pressed.
int explain_opened_by_double_click()
{
    const std::string_view usage_line(kUsage, std::string_view(kUsage).find('\n'));
    write_to_console("vellaro-convert는 명령 프롬프트와 스크립트(.bat)에서 쓰는 명령입니다.\n\n"
                     + std::string(usage_line)
                     + "\n  예: vellaro-convert \"D:\\지적도\\서울\"\n"
                       "  모든 옵션: vellaro-convert --help\n\n"
                       "창에서 변환하려면 창 프로그램을 여세요:\n  "
                     + path_to_utf8(program_folder() / executable_file_name("vellaro"))
                     + "\n\n아무 키나 누르면 이 창이 닫힙니다.\n");
    wait_for_key();
    return kExitUsage;
}

int main(int argc, char **argv)
{
    prepare_console();
    use_bundled_data(program_folder());
    try {
        const std::vector<std::string> args = utf8_arguments(argc, argv);
        if (args.empty() && console_is_own_window())
            return explain_opened_by_double_click();
        return run(args);
    } catch (const std::exception &e) {
        std::cerr << "vellaro-convert: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "vellaro-convert: 알 수 없는 오류\n";
    }
    return kExitFailed;
}
