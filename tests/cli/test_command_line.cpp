// The command line parsed in-process: typed choices or the usage error, and
// the choices laid over the window's proposal.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vellaro;
using namespace vellaro::cli;

namespace {

// Checks the command line's parsing, its help text, its effect on the run settings and its check
// against a file's columns, by calling each function directly and comparing results or whole
// UsageError texts. Tables hold most command lines as one string, which is cut at spaces into the
// argument list the parser takes. The parsed result is then inspected, laid over a RunSettings
// that is changed in place, or held against a list of column names. The tests share no state, so
// they can run in any order.
std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    std::string word;
    // The added space ends the last word, so nothing is left to push after the loop: "--jobs 3"
    // gives "--jobs" and "3".
    for (const char ch : text + " ") {
        if (ch != ' ') {
            // Repeated spaces yield no empty words, and "" yields an empty list. An empty argument
            // therefore can't be written through this helper and needs an explicit list.
            word += ch;
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}

} // namespace

TEST(CommandLine, OptionsBecomeTypedChoices)
{
    struct Case
    {
        const char *args;
        // Each row brings its own check, so it tests just the fields its options are about.
        std::function<bool(const CommandLine &)> holds;
    };
    const Case cases[] = {
        {"/data",
         [](const CommandLine &c) {
             // Options left out must stay distinguishable from given ones. For split_prefix this
             // takes two levels: the outer one is empty when the option is absent, the inner one
             // when the whole code is asked for.
             return c.folder == "/data" && !c.help && !c.encoding && !c.split_prefix
                 && c.engine == EngineChoice::Auto && !c.jobs && !c.no_osm && !c.no_split;
         }},
        {"--encoding euc-kr /data", [](const CommandLine &c) { return c.encoding == "euc-kr"; }},
        {"--crs EPSG:5186 /data", [](const CommandLine &c) { return c.crs == "EPSG:5186"; }},
        {"--line-style barrier=fence /data",
         [](const CommandLine &c) {
             // The option's text is divided at the equals sign: "barrier=fence" becomes key
             // "barrier" and value "fence".
             return c.line_style == TagPair {"barrier", "fence"};
         }},
        {"--point-style natural=peak /data",
         [](const CommandLine &c) {
             return c.point_style == TagPair {"natural", "peak"};
         }},
        {"--split-length 5 /data",
         [](const CommandLine &c) { return c.split_prefix == std::optional<std::size_t>(5); }},
        {"--split-length 2 /data",
         [](const CommandLine &c) { return c.split_prefix == std::optional<std::size_t>(2); }},
        {"--split-length 전체 /data", // given, and the whole code
         [](const CommandLine &c) { return c.split_prefix && !*c.split_prefix; }},
        {"--engine native /data",
         [](const CommandLine &c) { return c.engine == EngineChoice::Builtin; }},
        {"--engine osmosis /data",
         [](const CommandLine &c) { return c.engine == EngineChoice::Osmosis; }},
        {"--jobs 3 --no-osm /data", [](const CommandLine &c) { return c.jobs == 3 && c.no_osm; }},
        {"--split A1 --name-column JIBUN --tag-column fclass /data",
         [](const CommandLine &c) {
             return c.split_column == "A1" && c.name_column == "JIBUN" && c.tag_column == "fclass";
         }},
        {"/data --no-split",
         [](const CommandLine &c) { return c.no_split && c.folder == "/data"; }},
        {"--help", [](const CommandLine &c) { return c.help && c.folder.empty(); }},
        {"-h", [](const CommandLine &c) { return c.help; }},
        {"--line-style cadastre=parcel --point-style cadastre=lot /data",
         [](const CommandLine &c) {
             return c.line_style == TagPair {"cadastre", "parcel"}
             && c.point_style == TagPair {"cadastre", "lot"};
         }},
        {"--outline-zoom 15 --label-zoom 18 /data",
         [](const CommandLine &c) { return c.outline_zoom == 15 && c.label_zoom == 18; }},
        {"--tag-column -x /data", // a value may start with a dash
         [](const CommandLine &c) { return c.tag_column == "-x"; }},
    };
    for (const Case &c : cases) {
        // Catching the error inside the loop fails this row alone and lets the later rows run.
        try {
            EXPECT_TRUE(c.holds(parse_command_line(words(c.args)))) << c.args;
        } catch (const UsageError &e) {
            ADD_FAILURE() << c.args << ": " << e.what();
        }
    }
}

TEST(CommandLine, UsageErrorsSayWhy)
{
    struct Case
    {
        const char *args;
        const char *message;
    };
    // Several rows sit at the edges of what is accepted: zooms 12 and 17 lie just outside 13 to
    // 16, and "2x" starts with a valid number but doesn't end there. The rows with --help show
    // that asking for help doesn't hide another error.
    const Case cases[] = {
        {"", "변환할 폴더를 지정하세요"},
        {"--bogus /data", "알 수 없는 옵션입니다: --bogus"},
        {"/a /b", "폴더는 하나만 지정할 수 있습니다"},
        {"/data --encoding", "--encoding: 값이 필요합니다"},
        {"--encoding latin1 /data", "--encoding: 알 수 없는 인코딩입니다: 'latin1'"},
        {"--encoding auto /data", "--encoding: 알 수 없는 인코딩입니다: 'auto'"},
        {"--crs EPSG:3857 /data", "--crs: 알 수 없는 좌표계입니다: 'EPSG:3857'"},
        {"--line-style highway=motorway /data",
         "--line-style: 알 수 없는 스타일입니다: 'highway=motorway'"},
        {"--point-style place=town /data", "--point-style: 알 수 없는 스타일입니다: 'place=town'"},
        {"--split-length 3 /data", "--split-length: 전체, 5, 2 중 하나여야 합니다: '3'"},
        {"--split A1 --no-split /data", "--split과 --no-split은 함께 쓸 수 없습니다"},
        {"--split A1 --no-split --help", "--split과 --no-split은 함께 쓸 수 없습니다"},
        {"--engine java /data", "--engine: auto, native, osmosis 중 하나여야 합니다: 'java'"},
        {"--jobs 0 /data", "--jobs: 1 이상의 정수여야 합니다 (동시에 변환할 파일 수): '0'"},
        {"--jobs +2 /data", "--jobs: 1 이상의 정수여야 합니다 (동시에 변환할 파일 수): '+2'"},
        {"--jobs 2x /data", "--jobs: 1 이상의 정수여야 합니다 (동시에 변환할 파일 수): '2x'"},
        {"--jobs 99999999999 /data",
         "--jobs: 1 이상의 정수여야 합니다 (동시에 변환할 파일 수): '99999999999'"},
        {"--help --bogus", "알 수 없는 옵션입니다: --bogus"},
        {"--outline-zoom 12 /data",
         "--outline-zoom: 13에서 16 사이의 확대 수준이어야 합니다: '12'"},
        {"--outline-zoom 17 /data",
         "--outline-zoom: 13에서 16 사이의 확대 수준이어야 합니다: '17'"},
        {"--label-zoom 14 /data", "--label-zoom: 15에서 18 사이의 확대 수준이어야 합니다: '14'"},
        {"--label-zoom 16x /data", "--label-zoom: 15에서 18 사이의 확대 수준이어야 합니다: '16x'"},
    };
    for (const Case &c : cases) {
        try {
            parse_command_line(words(c.args));
            // Reached only if the parser accepted the row; without it a wrongly accepted command
            // line would pass unnoticed.
            ADD_FAILURE() << c.args << ": no usage error";
        } catch (const UsageError &e) {
            // Building a std::string makes this compare the text; two char pointers would be
            // compared by address.
            EXPECT_EQ(std::string(e.what()), c.message) << c.args;
        }
    }
}

// Every option of the table has its lines in the help text, in table order.
TEST(CommandLine, TheHelpTextListsEveryOption)
{
    const std::string text = usage_text();
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // opening line without scanning the rest.
    EXPECT_EQ(text.rfind("사용법: vellaro-convert [옵션] 폴더\n", 0), 0u);
    std::size_t at = 0;
    for (const CommandOption &o : kCommandOptions) {
        // Starting after the previous match is what enforces the table's order. The two spaces tie
        // the match to an indented entry, not a mention within a sentence.
        const std::size_t found = text.find("  " + std::string(o.name), at);
        // This must stop the test: npos + 1 wraps to 0, and the next search would start over from
        // the top.
        ASSERT_NE(found, std::string::npos) << o.name;
        at = found + 1;
    }
}

// What the command line leaves out stays the proposal; what it names replaces it.
TEST(CommandLine, ChoicesLieOverTheProposal)
{
    RunSettings proposal;
    proposal.sel_tag = "fclass";
    proposal.sel_name = "JIBUN";
    proposal.split = true;
    proposal.split_col = "A1";

    // Each part works on its own copy, because apply_command_line writes into the settings it is
    // given.
    RunSettings kept = proposal;
    apply_command_line(parse_command_line({"/data"}), kept);
    EXPECT_EQ(kept.sel_tag, "fclass");
    EXPECT_EQ(kept.sel_name, "JIBUN");
    EXPECT_TRUE(kept.split);
    // The proposal never set this field or the ones checked below, so these lines also pin the
    // defaults of RunSettings.
    EXPECT_EQ(kept.split_prefix, std::optional<std::size_t>(5));
    EXPECT_EQ(kept.enc_opt, "Auto");
    EXPECT_TRUE(kept.keep_osm);
    EXPECT_EQ(kept.outline_zoom, 13);
    EXPECT_EQ(kept.label_zoom, 16);

    RunSettings over = proposal;
    apply_command_line(parse_command_line(words("--no-split --split-length 전체 --encoding cp949 "
                                                "--crs EPSG:5179 --engine osmosis --jobs 2 "
                                                "--no-osm --name-column PNU --outline-zoom 14 "
                                                "--label-zoom 17 /data")),
                       over);
    EXPECT_FALSE(over.split);
    // Asking for the whole code clears the default of 5, whereas leaving the option out kept it.
    EXPECT_EQ(over.split_prefix, std::nullopt);
    EXPECT_EQ(over.enc_opt, "cp949");
    EXPECT_EQ(over.target_crs_code, std::optional<std::string>("EPSG:5179"));
    EXPECT_EQ(over.engine, EngineChoice::Osmosis);
    EXPECT_EQ(over.jobs, 2);
    // The sense is reversed between the two types: no_osm on the command line turns keep_osm off.
    EXPECT_FALSE(over.keep_osm);
    EXPECT_EQ(over.sel_name, "PNU");
    EXPECT_EQ(over.outline_zoom, 14);
    EXPECT_EQ(over.label_zoom, 17);

    RunSettings split = proposal;
    // Starts with splitting off to show that naming a split column also switches it on, besides
    // replacing "A1".
    split.split = false;
    apply_command_line(parse_command_line(words("--split SIGUNGU_CD /data")), split);
    EXPECT_TRUE(split.split);
    EXPECT_EQ(split.split_col, "SIGUNGU_CD");
}

TEST(CommandLine, NamedColumnsMustBeTheFirstFilesColumns)
{
    const std::vector<std::string> columns = {"PNU", "JIBUN", "A1"};
    EXPECT_NO_THROW(check_columns(parse_command_line(words("--name-column JIBUN --split A1 /d")),
                                  columns, "a.shp"));
    // An empty tag column is accepted even though no column has that name; the table below shows
    // that an empty split column is refused.
    EXPECT_NO_THROW(
        check_columns(parse_command_line({"--tag-column", "", "/d"}), columns, "a.shp"));
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> columns;
        const char *message;
    };
    // Names must match in case too: "jibun" is refused although "JIBUN" exists. With no columns at
    // all, the message shows a placeholder instead of a blank list.
    const Case cases[] = {
        {{"--name-column", "jibun", "/d"},
         columns,
         "--name-column: 'jibun' 컬럼이 없습니다. a.shp의 컬럼: PNU, JIBUN, A1"},
        {{"--split", "", "/d"},
         columns,
         "--split: '' 컬럼이 없습니다. a.shp의 컬럼: PNU, JIBUN, A1"},
        {{"--tag-column", "X", "/d"},
         {},
         "--tag-column: 'X' 컬럼이 없습니다. a.shp의 컬럼: (없음)"},
    };
    for (const Case &c : cases) {
        try {
            // Parsing can throw UsageError as well, so the message comparison is what proves that
            // the column check raised it.
            check_columns(parse_command_line(c.args), c.columns, "a.shp");
            ADD_FAILURE() << c.message;
        } catch (const UsageError &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
