// The run's plan made from the front end's labels and typed values, and its refusals.

#include "ConversionRun.h"
#include "RegionTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vellaro;
using vellaro::test::RecordingHost;

// First the labels that need interpreting, one table row at a time, then the plain settings, and
// last the two ways in which a run stays unsplit.
TEST(RunPlan, LabelsBecomeTypedValues)
{
    struct Case
    {
        const char *enc_opt;
        const char *split_len_str;
        EngineChoice engine;
        std::optional<Encoding> encoding;
        std::optional<std::size_t> prefix; // none: the whole value
        MapEngine resolved;
    };
    // The first word of the length label decides: "5 (시/군/구)" gives 5, and " 7\t도" gives 7 because
    // leading blanks are skipped and a tab ends the word. No prefix comes from a blank label, from
    // "x 5", or from numbers below 1 such as "-3" and "0 (0)". In "5 전체" the word for the whole
    // value outweighs the number before it.
    const Case cases[] = {
        {"Auto", "5 (시/군/구)", EngineChoice::Auto, std::nullopt, 5, MapEngine::Builtin},
        {"cp949", "2 (도)", EngineChoice::Builtin, Encoding::Cp949, 2, MapEngine::Builtin},
        {"utf-8", "전체", EngineChoice::Osmosis, Encoding::Utf8, std::nullopt, MapEngine::Osmosis},
        {"euc-kr", " 7\t도", EngineChoice::Auto, Encoding::EucKr, 7, MapEngine::Builtin},
        {"Auto", "5 전체", EngineChoice::Auto, std::nullopt, std::nullopt, MapEngine::Builtin},
        {"Auto", "  ", EngineChoice::Auto, std::nullopt, std::nullopt, MapEngine::Builtin},
        {"Auto", "x 5", EngineChoice::Auto, std::nullopt, std::nullopt, MapEngine::Builtin},
        {"Auto", "-3", EngineChoice::Auto, std::nullopt, std::nullopt, MapEngine::Builtin},
        {"Auto", "0 (0)", EngineChoice::Auto, std::nullopt, std::nullopt, MapEngine::Builtin},
    };
    for (const Case &c : cases) {
        RunSettings s;
        s.enc_opt = c.enc_opt;
        // The switch and the column are both set, because a plan has a split only with the two
        // together.
        s.split = true;
        s.split_col = "COL_ADM_SE";
        s.split_prefix = split_prefix_of(c.split_len_str);
        s.engine = c.engine;
        const RunPlan plan = make_run_plan(s);
        EXPECT_EQ(plan.encoding, c.encoding) << c.enc_opt;
        // This has to be an ASSERT: the next lines dereference plan.split, which must not happen
        // when it is empty.
        ASSERT_TRUE(plan.split) << c.split_len_str;
        EXPECT_EQ(plan.split->column, "COL_ADM_SE");
        EXPECT_EQ(plan.split->prefix, c.prefix) << c.split_len_str;
        EXPECT_EQ(plan.engine, c.resolved);
    }

    // The rest carries over; no split column, or the switch off, is the ordinary mode.
    RunSettings s;
    s.target_dir = "/data/지적";
    s.shp_files = {"a.shp", "서울_11000.shp"};
    s.sel_tag = "fclass";
    s.sel_name = "JIBUN";
    s.target_crs_code = "EPSG:5186";
    s.line_style = {"barrier", "fence"};
    s.memory = "12G";
    s.keep_osm = false;
    s.jobs = 3;
    // Split is switched on here while no column has been set, so the plan must come out without a
    // split.
    s.split = true;
    RunPlan plan = make_run_plan(s);
    EXPECT_EQ(plan.folder, path_from_utf8("/data/지적"));
    EXPECT_EQ(plan.files, (std::vector<fs::path> {"a.shp", path_from_utf8("서울_11000.shp")}));
    EXPECT_EQ(plan.name_column, "JIBUN");
    EXPECT_EQ(plan.target_crs, "EPSG:5186");
    EXPECT_EQ(plan.line_style, (TagPair {"barrier", "fence"}));
    // No point style was set above, so this pair is the default of the settings.
    EXPECT_EQ(plan.point_style, (TagPair {"place", "locality"}));
    EXPECT_EQ(plan.java_heap, "12G");
    EXPECT_FALSE(plan.keep_osm);
    EXPECT_EQ(plan.jobs, 3);
    EXPECT_FALSE(plan.split);
    // The opposite half: a column is named but the switch is off.
    s.split = false;
    s.split_col = "COL_ADM_SE";
    EXPECT_FALSE(make_run_plan(s).split);
}

TEST(RunPlan, ASettingThatNamesNothingIsRefused)
{
    struct Case
    {
        const char *enc_opt;
        const char *memory;
        int jobs;
        const char *message;
    };
    // Each row spoils one setting and keeps the others valid, so the message can only come from
    // that one. "auto" is refused although "Auto" is accepted, so case counts, and "8 G" fails for
    // its space alone.
    const Case cases[] = {
        {"latin-1", "8G", 1,
         "알 수 없는 인코딩입니다: 'latin-1'. Auto, utf-8, cp949, euc-kr 중에서 고르세요."},
        {"auto", "8G", 1,
         "알 수 없는 인코딩입니다: 'auto'. Auto, utf-8, cp949, euc-kr 중에서 고르세요."},
        {"Auto", "8 G", 1,
         "알 수 없는 메모리 크기입니다: '8 G'. 4G, 8G, 12G, 16G, 24G 중에서 고르세요."},
        {"Auto", "8G", 0, "동시에 변환할 수가 0입니다. 1 이상으로 정하세요."},
    };
    for (const Case &c : cases) {
        RunSettings s;
        s.enc_opt = c.enc_opt;
        s.memory = c.memory;
        s.jobs = c.jobs;
        try {
            make_run_plan(s);
            // Reached only when nothing was thrown, which means the bad setting was accepted.
            ADD_FAILURE() << c.message;
        } catch (const RunPlanError &e) {
            // The conversion to std::string makes this compare the texts; two plain char pointers
            // would be compared by address.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The refusal ends the run at its door, in the log, before anything is written.
TEST(RunPlan, TheRunSaysWhyItRefusesASetting)
{
    const fs::path base = vellaro::test::scratch_dir("run_plan_refused/bin");
    const fs::path work = vellaro::test::scratch_dir("run_plan_refused/work");
    const AppPaths paths = vellaro::test::paths_with_runtime(base);
    RunSettings s;
    s.target_dir = path_to_utf8(work);
    // This file is never created. The single log line about the encoding therefore shows that the
    // settings are judged before the run looks for its input.
    s.shp_files = {"a.shp"};
    s.enc_opt = "latin-1";
    RecordingHost host;
    const RunOutcome outcome = run_process(s, paths, RegionTable {}, host);
    EXPECT_TRUE(outcome.aborted);
    // An ASSERT, since the next check reads lines[0].
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0],
              (vellaro::test::LogLine {"❌ 오류: 알 수 없는 인코딩입니다: 'latin-1'. Auto, utf-8, "
                                       "cp949, euc-kr 중에서 고르세요.",
                                       LogTag::Error}));
    // A refused run still tells the front end once that it has finished.
    EXPECT_EQ(host.finished, 1);
    EXPECT_FALSE(fs::exists(paths.temp_mapping_file));
    EXPECT_TRUE(fs::is_empty(work));
}
