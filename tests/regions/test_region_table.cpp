// The region code file: creating it, loading it in either encoding with its
// line and white-space rules, and looking codes up.

#include "BuiltinRegions.h"
#include "Encoding.h"
#include "Fixtures.h"
#include "RegionTable.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace vellaro;

namespace {

using Dict = std::map<std::string, std::string>;

// One line passed to the log callback, kept with its tag so that a test can compare a whole log,
// its order and its tags in a single EXPECT_EQ.
struct Logged
{
    std::string msg;
    LogTag tag;
    friend bool operator==(const Logged &, const Logged &) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Logged;
// a failed comparison then shows the message and the tag's number instead of raw bytes.
void PrintTo(const Logged &l, std::ostream *os)
{
    *os << '"' << l.msg << "\" tag " << static_cast<int>(l.tag);
}

// Binary mode keeps LF, CR LF and lone CR exactly as a case spells them. An existing file is
// replaced, and the temporary stream closes at the end of the statement, so the bytes are on file
// before the loader opens it.
void write_bytes(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// Binary mode again, so line endings come back untranslated. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string read_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Right for ASCII input alone: each character becomes its low byte followed by a zero byte, so "1"
// turns into 31 00 after the mark FF FE.
std::string utf16le_with_bom(const std::string &ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The same with the bytes swapped: "1" turns into 00 31 after the mark FE FF.
std::string utf16be_with_bom(const std::string &ascii)
{
    std::string out = "\xFE\xFF";
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

// What one load left behind: a copy of the table's entries and the log lines in the order they
// came.
struct Loaded
{
    Dict dict;
    std::vector<Logged> log;
};

// Runs the loader with a callback that collects its lines. The table belongs to the caller, so a
// test can put stale entries in before the load and look codes up after it.
Loaded load(const fs::path &file, RegionTable &table)
{
    Loaded out;
    load_sigungu_dict(file, table, [&](const std::string &msg, LogTag tag) {
        out.log.push_back({msg, tag});
    });
    // Copied into an ordered std::map so that it compares directly with the expected dictionaries,
    // whatever container the table itself uses.
    out.dict = Dict(table.SIGUNGU_DICT.begin(), table.SIGUNGU_DICT.end());
    return out;
}

// Every load ends with the count of the built-in codes.
const Logged kBuiltinLine {"ℹ️ 내장 지역 코드 538개 (현행 285개, 옛 코드 253개).",
                           LogTag::Info};

// The log of a load that could read its file: the count first, the built-in line second. The count
// is of entries in the table, not of lines read: a file with 11000, 41000 and 11000 again counts
// 2.
std::vector<Logged> count_line(int n)
{
    return {{"✅ 지역 코드 " + std::to_string(n) + "개 로드.", LogTag::Info}, kBuiltinLine};
}

// The rows of the region CSV kept in the repository, read here independently
// of the build step that turns them into the built-in table.
struct CsvRow
{
    std::string code, name, status;
};

// Splits at plain commas with no notion of quoting, which suffices because the build step refuses
// quotes. The fourth field, the note, is dropped: "11140,서울특별시 중구,current,a; b" gives the code,
// the name and "current". A file that cannot be opened gives no rows, so callers have to check the
// count.
std::vector<CsvRow> region_csv_rows()
{
    std::ifstream in(fs::path(VELLARO_SOURCE_DIR) / "regions" / "data" / "region-codes.csv");
    std::vector<CsvRow> rows;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        CsvRow r;
        std::getline(fields, r.code, ',');
        std::getline(fields, r.name, ',');
        std::getline(fields, r.status, ',');
        rows.push_back(r);
    }
    return rows;
}

// The two entries of the default file, and what the cases about line endings and encodings must
// all come to.
const Dict kDefaults = {{"11000", "서울특별시"}, {"41000", "경기도"}};

} // namespace

// Each case writes its bytes to the same path and loads them into a new table. Two outcomes are
// told apart by the log: a file that decodes logs its count, even a count of 0, while one that
// does not decode leaves just the built-in line.
TEST(RegionFile, LoadsEveryFormOfTheFile)
{
    const std::string cp949 = encode_strict("11000,서울특별시\n41000,경기도\n", Encoding::Cp949);
    // If these bytes were also valid UTF-8, the cp949 case below would pass without the loader
    // ever turning to its second encoding.
    ASSERT_FALSE(is_valid_in(cp949, Encoding::Utf8));

    struct Case
    {
        const char *name;
        std::string bytes;
        Dict dict;
        bool logs; // false: silent, empty table
    };
    // The literal for the byte-order mark is split before the digits because a \x escape takes in
    // as many hex digits as follow: "\xBF11000" would be read as one escape. "lines without
    // commas" and "empty file" expect a count of 0, not silence, since their text is readable.
    const Case cases[] = {
        {"default content", "11000,서울특별시\n41000,경기도\n", kDefaults, true},
        {"CR LF", "11000,서울특별시\r\n41000,경기도\r\n", kDefaults, true},
        {"lone CR", "11000,서울특별시\r41000,경기도\r", kDefaults, true},
        {"last line without ending", "11000,서울특별시\n41000,경기도", kDefaults, true},
        {"mixed endings and blank lines", "\n11000,서울특별시\r\n\r\r41000,경기도\n\n", kDefaults,
         true},
        {"cp949", cp949, kDefaults, true},
        {"ASCII only", "11000,Seoul\n", {{"11000", "Seoul"}}, true},
        {"duplicates: the last wins",
         "11000,A\n41000,경기도\n11000,B\n",
         {{"11000", "B"}, {"41000", "경기도"}},
         true},
        {"spaces and a third field",
         "11000 , 서울특별시 ,extra,more\n",
         {{"11000", "서울특별시"}},
         true},
        {"Unicode white space trimmed, inner kept",
         "\t11000\u00A0,\u3000서울 특별시\u00A0\u3000\n",
         {{"11000", "서울 특별시"}},
         true},
        {"inner space of a code kept", "11 000,x\n", {{"11 000", "x"}}, true},
        {"U+FEFF is no white space",
         "41000,\uFEFF경기도\uFEFF\n",
         {{"41000", "\uFEFF경기도\uFEFF"}},
         true},
        {"byte-order mark stays on the first code",
         "\xEF\xBB\xBF"
         "11000,서울특별시\n41000,경기도\n",
         {{"\uFEFF"
           "11000",
           "서울특별시"},
          {"41000", "경기도"}},
         true},
        {"empty name", "11000,\n", {{"11000", ""}}, true},
        {"empty code", " ,서울특별시\n", {{"", "서울특별시"}}, true},
        {"heading line is an entry",
         "code,name\n11000,x\n",
         {{"code", "name"}, {"11000", "x"}},
         true},
        {"lines without commas", "no comma here\n\n11000 서울\n", {}, true},
        {"full-width comma does not count", "11000，서울특별시\n", {}, true},
        {"empty file", "", {}, true},
        {"UTF-16 LE with byte-order mark", utf16le_with_bom("11000,Seoul\n"), {}, false},
        {"UTF-16 BE with byte-order mark", utf16be_with_bom("11000,Seoul\n"), {}, false},
        {"valid in neither encoding", "11000,\xFE\x41\n", {}, false},
    };
    fixtures::ScratchDir dir("region_file");
    const fs::path file = dir / "sigungu_code.txt";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(file, c.bytes);
        RegionTable table;
        table.SIGUNGU_DICT["stale"] = "entry"; // emptied by every load
        const Loaded loaded = load(file, table);
        EXPECT_EQ(loaded.dict, c.dict);
        // The expected count comes from the expected dictionary, so duplicates and lines without a
        // comma are already left out of it.
        EXPECT_EQ(loaded.log,
                  c.logs ? count_line(static_cast<int>(c.dict.size()))
                         : std::vector<Logged> {kBuiltinLine});
    }
}

// Neither a path that does not exist nor a folder at that path may throw or log a count, and the
// table must end up empty in both cases.
TEST(RegionFile, MissingFileOrFolderOfThatNameLoadsNothingSilently)
{
    fixtures::ScratchDir dir("region_missing");
    RegionTable table;
    table.SIGUNGU_DICT["stale"] = "entry";
    // The stale entry has to go although there was nothing to read: the table is emptied whether
    // or not the file can be opened.
    EXPECT_EQ(load(dir / "sigungu_code.txt", table).log, std::vector<Logged> {kBuiltinLine});
    EXPECT_TRUE(table.SIGUNGU_DICT.empty());

    // From here the name is taken by a folder. Creating the default file must leave it alone, and
    // loading it must behave as if there were no file.
    fs::create_directory(dir / "sigungu_code.txt");
    ensure_sigungu_file(dir / "sigungu_code.txt");
    EXPECT_TRUE(fs::is_directory(dir / "sigungu_code.txt"));
    const Loaded loaded = load(dir / "sigungu_code.txt", table);
    EXPECT_EQ(loaded.log, std::vector<Logged> {kBuiltinLine});
    EXPECT_TRUE(loaded.dict.empty());
}

TEST(RegionFile, LargeFileValidInNeitherEncodingLoadsNothingSilently)
{
    // 2 MB of lines whose every other byte is invalid in both encodings: the
    // loader once re-decoded every prefix of it to build an error text nobody sees.
    std::string bytes;
    // Each line is 11 bytes, so the loop stops after 181,819 lines, at 2,000,009 bytes.
    while (bytes.size() < 2'000'000)
        bytes += "11000,\xFF\xFE\xFD\x80\n";
    fixtures::ScratchDir dir("region_invalid_large");
    write_bytes(dir / "sigungu_code.txt", bytes);
    RegionTable table;
    const Loaded loaded = load(dir / "sigungu_code.txt", table);
    EXPECT_EQ(loaded.log, std::vector<Logged> {kBuiltinLine});
    EXPECT_TRUE(loaded.dict.empty());
}

// Covers three states of the path: absent, where the defaults are written; present, where the
// content stays untouched; and inside a folder that does not exist, where nothing happens.
TEST(RegionFile, DefaultFileIsWrittenOnlyWhenAbsent)
{
    fixtures::ScratchDir dir("region_ensure");
    const fs::path file = dir / "sigungu_code.txt";
    std::string expected
        = "11000,서울특별시" + std::string(kLineEnd) + "41000,경기도" + std::string(kLineEnd);

    ensure_sigungu_file(file);
    // Compared as bytes, so the line ending must be exactly kLineEnd and no byte-order mark may
    // come first; a mark would become part of the first code when the file is loaded.
    EXPECT_EQ(read_bytes(file), expected);
    RegionTable table;
    EXPECT_EQ(load(file, table).log, count_line(2));
    EXPECT_EQ(table.get_korean_name("11000"), "서울특별시");
    EXPECT_EQ(table.get_korean_name("41000"), "경기도");

    // The empty string matters here: a file the user has emptied still exists, and must not be
    // filled with the defaults again.
    for (const std::string existing : {"", "99999,edited\n"}) {
        write_bytes(file, existing);
        ensure_sigungu_file(file);
        EXPECT_EQ(read_bytes(file), existing);
    }

    // A folder that cannot take the file: nothing written, nothing thrown.
    const fs::path unwritable = dir / "no" / "such" / "folder" / "sigungu_code.txt";
    // None of the parent folders exist, so this also shows that they are not created on the way.
    EXPECT_NO_THROW(ensure_sigungu_file(unwritable));
    EXPECT_FALSE(fs::exists(unwritable));
}

// Looks up codes with a hand-filled user table. An entry that is present decides the answer even
// when its name is empty: 26000 gives "", not the code and not the built-in name.
TEST(RegionLookup, GivesTheNameOrTheTrimmedCode)
{
    RegionTable table;
    table.SIGUNGU_DICT = {{"11000", "서울특별시"},
                          {"41000", "경기도"},
                          {"26000", ""},
                          {"48000", "48000"},
                          {"", "nameless"}};
    struct Case
    {
        std::string code;
        std::string result;
    };
    const Case cases[] = {
        {"11000", "서울특별시"},
        {" 11000 ", "서울특별시"},
        {"\t\u3000"
         "11000\u00A0\r\n",
         "서울특별시"},
        {"1100", "1100"}, // no prefix matching
        {"011000", "011000"}, // no zero-filling
        {" 99999 ", "99999"}, // unknown: the trimmed code
        {"26000", ""}, // an empty name is a name
        {"48000", "48000"}, // a name equal to its code
        {"  ", "nameless"}, // white space alone is the empty code
        {"\uFEFF"
         "11000",
         "\uFEFF"
         "11000"}, // U+FEFF is not trimmed
    };
    for (const Case &c : cases)
        EXPECT_EQ(table.get_korean_name(c.code), c.result) << '"' << c.code << '"';

    // Before any load the table is empty and every code comes back trimmed.
    EXPECT_EQ(RegionTable().get_korean_name(" 11111 "), "11111");
}

// The expected order of lookup, after trimming: the user's entry for the code, the built-in entry,
// then for five digits ending in "000" the first two digits, again the user's entry before the
// built-in one, and at last the code itself. So " 41000 " is trimmed, has no entry of its own, and
// becomes "41", which the user's file names 경기; "26000" becomes "26" and gets the built-in 부산광역시.
TEST(RegionLookup, BuiltInTableAnswersWhatTheUserFileLacks)
{
    RegionTable table;
    table.SIGUNGU_DICT
        = {{"11000", "서울특별시"}, {"11110", "종로"}, {"26110", ""}, {"41", "경기"}};
    struct Case
    {
        std::string code;
        std::string result;
    };
    const Case cases[] = {
        {"11000", "서울특별시"}, // the user's file
        {"11110", "종로"}, // the user's file has the last word
        {"26110", ""}, // ... also with an empty name
        {"11140", "서울특별시 중구"}, // built in
        {" 11140\t", "서울특별시 중구"}, // trimmed first
        {"11", "서울특별시"}, // a 시도 code
        {"36110", "세종특별자치시"},
        {"42110", "강원도 춘천시"}, // former codes keep their historical names
        {"51110", "강원특별자치도 춘천시"},
        {"29110", "광주광역시 동구"},
        {"12210", "전남광주통합특별시 동구"},
        {"47012", "경상북도 대구시 동구"}, // corrected spelling of the official file
        {"26000", "부산광역시"}, // a 시도 code filled up to five digits
        {" 41000 ", "경기"}, // ... named by the user's file first
        {"99000", "99000"}, // no such 시도: the code itself
        {"26010", "26010"}, // only "000" after the 시도 code counts
        {"2600", "2600"},
        {"111", "111"}, // no prefix matching
        {"1114", "1114"},
        {"011140", "011140"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(table.get_korean_name(c.code), c.result) << '"' << c.code << '"';
}

TEST(RegionLookup, BuiltInTableHoldsEveryRowOfTheRegionCsv)
{
    const std::vector<CsvRow> rows = region_csv_rows();
    // Stops here when the CSV could not be read; otherwise the loop below would check nothing. 538
    // is also the total that the built-in log line states.
    ASSERT_EQ(rows.size(), 538u);
    // With equal counts and each CSV row found below, the built-in table has no room for extra
    // rows, as the build step refuses repeated codes.
    EXPECT_EQ(builtin_region_count(), rows.size());
    std::map<std::string, int> by_status;
    for (const CsvRow &r : rows) {
        // The lookup returns an optional, so a code that is absent fails the comparison rather
        // than passing for an empty name.
        EXPECT_EQ(builtin_region_name(r.code), r.name) << r.code;
        EXPECT_TRUE(r.code.size() == 2 || r.code.size() == 5) << r.code;
        ++by_status[r.status];
    }
    // The two counts add up to 538 and are the ones quoted in kBuiltinLine, so a change to the CSV
    // has to be followed there and in this test.
    EXPECT_EQ(by_status, (std::map<std::string, int> {{"current", 285}, {"former", 253}}));
    // Trimming is the work of RegionTable::get_korean_name; the built-in lookup expects a code
    // that is already trimmed.
    EXPECT_FALSE(builtin_region_name(" 11140").has_value()); // exact, untrimmed
}

// 통계청 (SGIS) boundary files carry codes of their own (11010 종로구, 11110
// 노원구), many of which name another place among the 법정동 codes. A file
// whose codes are all 통계청's and mostly not 법정동 codes is named from
// 통계청's table; one whose codes are mostly unknown is warned about; the
// user's file always wins.
TEST(RegionLookup, CodesOfAnotherSystemAreToldApart)
{
    // A list of codes as a boundary file might carry them, the text of the user's file, and what
    // must follow: two counts, the table chosen, the log line and the resulting names. Names stand
    // in the order of the codes, repeated ones included.
    struct Case
    {
        const char *name;
        std::vector<std::string> codes;
        std::string user_file;
        std::size_t unknown; // to the user's file and the 법정동 table
        std::size_t not_current; // neither the user's nor 법정동 codes in use
        RegionCodes naming;
        const char *line; // the start of the log line; empty: none
        std::vector<std::string> names; // of the codes, in the table chosen
    };
    // The two-digit codes alone. Several are 법정동 codes too, current or former, which makes this
    // the hardest list to tell apart.
    const std::vector<std::string> kostat_provinces
        = {"11", "21", "22", "23", "24", "25", "26", "29", "31",
           "32", "33", "34", "35", "36", "37", "38", "39"};
    // The two counts serve different decisions. Of the 17 시도 codes only 7 are unknown, less than
    // half, but 13 are not in use, which is most, so 통계청 is chosen; the 6 between are former
    // codes. Two former codes such as 42110 are not in use either, yet they are no 통계청 codes and
    // none is unknown, so nothing changes and nothing is logged. One unknown of two is exactly
    // half and gives no warning; two of three gives one.
    const Case cases[] = {
        {"법정동 codes",
         {"11110", "11140", "26000", "11140"},
         "",
         0,
         0,
         RegionCodes::Legal,
         "",
         {"서울특별시 종로구", "서울특별시 중구", "부산광역시", "서울특별시 중구"}},
        {"통계청 codes",
         {"11010", "11110", "21010", "31011"},
         "",
         3,
         3,
         RegionCodes::Kostat,
         "   ℹ️ 지역 코드 4개 중 3개가 지금 쓰는 법정동 코드가 아니고 "
         "모두 "
         "통계청(SGIS) "
         "2018년 "
         "시군구 코드여서, 지도 이름은 통계청 코드 표로 붙입니다",
         {"서울특별시 종로구", "서울특별시 노원구", "부산광역시 중구", "경기도 수원시장안구"}},
        // 21 to 25 are also the 직할시 of the 법정동 codes before 1995.
        {"통계청 시도 codes",
         kostat_provinces,
         "",
         7,
         13,
         RegionCodes::Kostat,
         "   ℹ️ 지역 코드 17개 중 13개가",
         {"서울특별시", "부산광역시", "대구광역시", "인천광역시", "광주광역시", "대전광역시",
          "울산광역시", "세종특별자치시", "경기도", "강원도", "충청북도", "충청남도", "전라북도",
          "전라남도", "경상북도", "경상남도", "제주특별자치도"}},
        {"the user's file names a 통계청 code",
         {"11010", "11110", "21010"},
         "11110,노원\n",
         2,
         2,
         RegionCodes::Kostat,
         "   ℹ️ ",
         {"서울특별시 종로구", "노원", "부산광역시 중구"}},
        {"codes of neither table",
         {"1101053", "1101054", "11140"},
         "",
         2,
         2,
         RegionCodes::Legal,
         "   ⚠️ 지역 코드 3개 중 2개가 법정동 코드 표에 없습니다. 다른 "
         "코드 "
         "체계의 "
         "코드라면",
         {"1101053", "1101054", "서울특별시 중구"}},
        {"half unknown is not most",
         {"99999", "11140"},
         "",
         1,
         1,
         RegionCodes::Legal,
         "",
         {"99999", "서울특별시 중구"}},
        {"former 법정동 codes",
         {"42110", "42130"},
         "",
         0,
         2,
         RegionCodes::Legal,
         "",
         {"강원도 춘천시", "강원도 원주시"}},
        {"the user's file knows them",
         {"1101053", "1101054"},
         "1101053,가\n1101054,나\n",
         0,
         0,
         RegionCodes::Legal,
         "",
         {"가", "나"}},
        {"no codes", {}, "", 0, 0, RegionCodes::Legal, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RegionTable table;
        // The user's file has to be parsed before the fit is taken, because a code it names counts
        // as known and as current.
        parse_sigungu_text(c.user_file, table);
        const RegionCodeFit fit = fit_region_codes(c.codes, table);
        EXPECT_EQ(fit.unknown, c.unknown);
        EXPECT_EQ(fit.not_current, c.not_current);
        EXPECT_EQ(fit.naming(), c.naming);
        const auto line = region_codes_line(fit);
        // An empty expected text starts with its terminating zero, so this reads: there is a line
        // exactly when the case expects one.
        EXPECT_EQ(line.has_value(), *c.line != '\0');
        if (line) {
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a prefix test; the rest of the wording is left free.
            EXPECT_EQ(line->first.rfind(c.line, 0), 0u) << line->first;
            EXPECT_EQ(line->second, c.naming == RegionCodes::Kostat ? LogTag::Info : LogTag::Warn);
            // Both kinds of line must name the file in which the user can give names of their own.
            EXPECT_NE(line->first.find("sigungu_code.txt"), std::string::npos) << line->first;
        }
        // The fit only recommends a table; lookups follow it once it is stored here. In the user's
        // file case 11110 still gives 노원, while 11010 and 21010 take their names from the 통계청
        // table.
        table.codes = fit.naming();
        std::vector<std::string> names;
        for (const std::string &code : c.codes)
            names.push_back(table.get_korean_name(code));
        EXPECT_EQ(names, c.names);
    }
}

// Every row of the 통계청 table is built in as it stands in the CSV.
TEST(RegionLookup, BuiltInKostatTableHoldsEveryRowOfItsCsv)
{
    std::ifstream in(fs::path(VELLARO_SOURCE_DIR) / "regions" / "data" / "kostat-sigungu-2018.csv");
    std::string line;
    std::getline(in, line);
    // Also fails when the file cannot be opened, since the line is then empty, and pins the short
    // two-column header.
    ASSERT_EQ(line, "code,name");
    std::size_t rows = 0;
    RegionTable table;
    // The user's entries are empty, so the names below can come from the built-in tables alone,
    // with 통계청's chosen.
    table.codes = RegionCodes::Kostat;
    while (std::getline(in, line)) {
        const std::size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        // An absent code would come back as itself and so differ from the name in the row.
        EXPECT_EQ(table.get_korean_name(line.substr(0, comma)), line.substr(comma + 1));
        ++rows;
    }
    EXPECT_EQ(rows, 267u); // 17 시도, 250 시군구
    EXPECT_EQ(builtin_kostat_regions().size(), rows);
}

// Runs the real build script through the cmake command, which must be on the path, once per case.
// A table is either accepted, with exit status 0 and an output file, or refused with neither.
TEST(RegionCsv, BuildStepAcceptsOnlyWellFormedTables)
{
    const fs::path script
        = fs::path(VELLARO_SOURCE_DIR) / "regions" / "GenerateBuiltinRegions.cmake";
    fixtures::ScratchDir dir("region_csv");
    // The long header with four columns. The script also takes "code,name" alone, and the header
    // decides how many fields a row must have, as the last three cases show.
    const std::string header = "code,name,status,note\n";
    struct Case
    {
        const char *name;
        std::string csv;
        bool accepted;
    };
    // Some of these guard against CMake's own syntax: a semicolon separates list elements, and an
    // open square bracket keeps the semicolons after it from separating, so "[x" and "]" in two
    // notes could join two rows. A semicolon in a note is accepted, in a name it is not. "1114O"
    // ends in the letter O, not a zero.
    const Case cases[] = {
        {"good", header + "11,서울특별시,current,\n11140,서울특별시 중구,current,a; b\n", true},
        {"CR LF and a last line without ending", header + "11,서울특별시,former,x\r\n22,y,current,",
         true},
        {"other header", "code,name,status\n11,서울특별시,current,\n", false},
        {"no rows", header, false},
        {"three fields", header + "11,서울특별시,current\n", false},
        {"five fields", header + "11,서울특별시,current,a,b\n", false},
        {"four-digit code", header + "1114,서울특별시 중구,current,\n", false},
        {"letters in the code", header + "1114O,서울특별시 중구,current,\n", false},
        {"unknown status", header + "11,서울특별시,old,\n", false},
        {"repeated code", header + "11,a,current,\n11,b,former,\n", false},
        {"empty name", header + "11,,current,\n", false},
        {"blank around the name", header + "11, 서울특별시,current,\n", false},
        {"quote", header + "11,\"서울\",current,\n", false},
        {"backslash", header + "11,a\\b,current,\n", false},
        {"semicolon in the name", header + "11,a;b,current,\n", false},
        {"brackets in a note", header + "11,a,current,[x\n12,b,current,]\n", false},
        {"codes and names alone", "code,name\n11,서울특별시\n11010,서울특별시 종로구\n", true},
        {"a status under the short header", "code,name\n11,서울특별시,current\n", false},
        {"no status under the long header", header + "11,서울특별시\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path csv = dir / "codes.csv";
        const fs::path out = dir / "out.cpp";
        // Without this, the output of an accepted case would still be there when the next one is
        // refused, and the check for no output would fail.
        fs::remove(out);
        write_bytes(csv, c.csv);
        // The paths are quoted because they may hold spaces. Standard error is joined to standard
        // output after that is sent to the log, so the script's complaint lands in the log and is
        // shown when a case fails.
        const std::string command = "cmake -DCSV=\"" + csv.string() + "\" -DOUT=\"" + out.string()
            + "\" -P \"" + script.string() + "\" > \"" + (dir / "log.txt").string() + "\" 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status == 0, c.accepted) << read_bytes(dir / "log.txt");
        EXPECT_EQ(fs::exists(out), c.accepted);
    }
    // The accepted table comes out as rows of the generated source.
    write_bytes(dir / "codes.csv", cases[0].csv);
    // Generates the first case again, because the last cases in the loop are refused and leave no
    // output to look at.
    ASSERT_EQ(std::system(("cmake -DCSV=\"" + (dir / "codes.csv").string() + "\" -DOUT=\""
                           + (dir / "out.cpp").string() + "\" -P \"" + script.string()
                           + "\" > /dev/null 2>&1")
                              .c_str()),
              0);
    const std::string source = read_bytes(dir / "out.cpp");
    // Searches for both rows as one text, so they must be adjacent, in the order of the CSV and
    // indented alike. "current" comes out as true, and the note "a; b" of the second row does not
    // appear in it.
    EXPECT_NE(
        source.find("{\"11\", \"서울특별시\", true},\n    {\"11140\", \"서울특별시 중구\", true},"),
        std::string::npos)
        << source;
}
