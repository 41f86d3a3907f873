// Runs that meet each other, stops in every stage and failed writes: what a
// run reads cannot be changed by another run, and what a step leaves
// unfinished is removed and named in the log.

#include "ConversionRun.h"
#include "Fixtures.h"
#include "FolderLock.h"
#include "RegionTable.h"
#include "SplitMode.h"
#include "TagMapping.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <QLockFile>
#include <QString>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using namespace vellaro;
using namespace vellaro::fixtures;

namespace {

const RegionTable kNoRegions;

// A recording front end that can act on what the run tells it.
class ActingHost : public test::RecordingHost
{
public:
    void log(const std::string &msg, LogTag tag) override
    {
        RecordingHost::log(msg, tag);
        if (on_log)
            on_log(msg);
    }
    void set_progress(int value, int maximum) override
    {
        RecordingHost::set_progress(value, maximum);
        if (on_progress)
            on_progress(value);
    }
    void set_progress_busy() override
    {
        RecordingHost::set_progress_busy();
        if (on_busy)
            on_busy();
    }

    std::function<void(const std::string &)> on_log;
    std::function<void(int)> on_progress;
    std::function<void()> on_busy;
};

std::string file_text(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool logged(const ActingHost &host, const std::string &line)
{
    const std::vector<std::string> m = host.messages();
    return std::find(m.begin(), m.end(), line) != m.end();
}

// A program folder whose Osmosis launcher is the stand-in script.
AppPaths stand_in_program(const fs::path &base)
{
    AppPaths paths = AppPaths::under(base);
    fs::create_directories(paths.osmosis_dir / "bin");
    fs::copy_file(fs::path(VELLARO_SOURCE_DIR) / "tests/convert/stand_in_osmosis.sh",
                  paths.osmosis_dir / "bin" / "osmosis");
    std::ofstream(paths.osmosis_dir / "exit_code") << "0\n";
    return paths;
}

RunSettings settings_for(const fs::path &work, const std::string &shp, EngineChoice engine)
{
    RunSettings s;
    s.target_dir = path_to_utf8(work);
    s.shp_files = {shp};
    s.sel_name = "JIBUN";
    s.engine = engine;
    s.split_col = "COL_ADM_SE";
    return s;
}

} // namespace

// Another run with other styles rewrites the program folder's tag-mapping file
// while this run's map is being built: the build goes on with this run's own
// mapping (a half-written file once made the built-in engine fail, and
// Osmosis built a map without a single outline).
TEST(RunIsolation, AnotherRunRewritingTheTagMappingChangesNothing)
{
    const std::string other = tag_mapping_content("barrier", "fence", "natural", "peak");
    for (const EngineChoice engine : {EngineChoice::Builtin, EngineChoice::Osmosis}) {
        SCOPED_TRACE(engine == EngineChoice::Osmosis ? "Osmosis" : "내장");
        const fs::path root = test::scratch_dir("isolation_mapping");
        fs::create_directories(root / "work");
        const AppPaths paths = stand_in_program(root / "bin");
        write_fixture(root / "work" / "parcels.shp",
                      cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 3));
        const RunSettings s = settings_for(root / "work", "parcels.shp", engine);
        ActingHost host;
        if (engine == EngineChoice::Builtin) {
            // Between the OSM file and the map build: half of the other run's file.
            host.on_log = [&](const std::string &msg) {
                if (msg.rfind("   📝 OSM 완료", 0) == 0)
                    write_text_file(paths.temp_mapping_file, other.substr(0, other.size() / 2));
            };
        } else {
            // While Osmosis runs (the stand-in rewrites the file, then keeps
            // the file it was given).
            write_text_file(paths.osmosis_dir / "rewrite", other);
        }
        const RunOutcome outcome = run_process(s, paths, kNoRegions, host);

        const std::string own = tag_mapping_content("highway", "path", "place", "locality");
        if (engine == EngineChoice::Builtin) {
            EXPECT_EQ(outcome.converted, 1) << ::testing::PrintToString(host.messages());
            EXPECT_EQ(file_text(paths.temp_mapping_file), other.substr(0, other.size() / 2));
        } else {
            EXPECT_EQ(file_text(paths.osmosis_dir / "tag-conf.xml"), own);
            EXPECT_EQ(file_text(paths.temp_mapping_file), other);
            // The build's own copy is gone with the run.
            const std::string received = file_text(paths.osmosis_dir / "received.txt");
            const std::string key = "ARG=tag-conf-file=";
            const std::size_t at = received.find(key);
            ASSERT_NE(at, std::string::npos) << received;
            const std::string copy
                = received.substr(at + key.size(), received.find('\n', at) - at - key.size());
            EXPECT_NE(path_from_utf8(copy), paths.temp_mapping_file);
            EXPECT_FALSE(fs::exists(path_from_utf8(copy))) << copy;
        }
    }
}

// The folder a run writes into is one run's at a time: a second run there
// refuses to start while the first holds it, and touches nothing of it
// (before, a second split run emptied the first one's folder and mixed its
// maps in). A lock left by a run that crashed holds nobody back.
TEST(RunIsolation, SecondRunRefusesWhileOneHoldsItsOutputFolder)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "ordinary");
        const fs::path root = test::scratch_dir("isolation_folder");
        const AppPaths paths = AppPaths::under(root / "bin"); // built-in engine
        const fs::path work = root / "work";
        fs::create_directories(work);
        fs::create_directories(paths.base_dir);
        write_fixture(work / "parcels.shp",
                      cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 3));
        RunSettings s = settings_for(work, "parcels.shp", EngineChoice::Auto);
        s.split = split;
        const fs::path out = split ? paths.split_dir : work;
        const fs::path lock_file
            = split ? split_lock_file(paths.split_dir) : work / kWorkFolderLock;
        fs::create_directories(out);
        std::ofstream(out / "first-run.map") << "a map the first run is making";
        const std::string refusal = split
            ? "❌ 다른 작업이 지금 자동 분할로 분할 결과 폴더('" + path_to_utf8(paths.split_dir)
                + "')를 쓰고 있어 자동 분할을 시작하지 않습니다. 그 작업이 끝난 뒤 다시 "
                  "실행하세요."
            : "❌ 다른 작업이 지금 이 작업 폴더('" + path_to_utf8(work)
                + "')에서 지도를 만들고 있어 시작하지 않습니다. 그 작업이 끝난 뒤 다시 "
                  "실행하세요.";
        {
            const FolderLock first(lock_file);
            ASSERT_TRUE(first.held());
            ActingHost host;
            const RunOutcome outcome = run_process(s, paths, kNoRegions, host);
            EXPECT_TRUE(outcome.aborted);
            EXPECT_EQ(outcome.converted + outcome.failed, 0);
            EXPECT_TRUE(logged(host, refusal)) << ::testing::PrintToString(host.messages());
            EXPECT_TRUE(fs::exists(out / "first-run.map"));
            EXPECT_FALSE(fs::exists(work / "parcels.osm"));
        }

        // A run that died holding the lock: the file stays, its process is gone.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            QLockFile lock(QString::fromStdString(path_to_utf8(lock_file)));
            lock.setStaleLockTime(0);
            _exit(lock.tryLock(0) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(WEXITSTATUS(status), 0);
        ASSERT_TRUE(fs::exists(lock_file));

        ActingHost host;
        const RunOutcome outcome = run_process(s, paths, kNoRegions, host);
        EXPECT_FALSE(outcome.aborted) << ::testing::PrintToString(host.messages());
        EXPECT_EQ(outcome.converted, 1);
        EXPECT_FALSE(fs::exists(lock_file)); // released with the run
    }
}

// A stop in any stage ends the run there; what the stage was writing is
// removed and named, and the count line counts the stopped file.
TEST(RunStop, EveryStageLeavesNoUnfinishedFileAndSaysSo)
{
    struct Case
    {
        const char *stage;
        EngineChoice engine;
        bool split;
        // When the front end presses the stop button.
        std::function<bool(int progress)> at_progress;
        bool at_busy;
        const char *at_log; // the start of a log line
        std::vector<std::string> removed; // the removal line's names; empty: no line
        std::vector<std::string> kept; // files in the output folder after the stop
    };
    // A file's share of the bar: reading to 200, OSM file to 400, map build to 1000.
    const Case cases[] = {
        {"reading",
         EngineChoice::Builtin,
         false,
         [](int v) { return v > 0 && v < 100; },
         false,
         nullptr,
         {},
         {}},
        {"OSM file",
         EngineChoice::Builtin,
         false,
         [](int v) { return v > 200 && v < 400; },
         false,
         nullptr,
         {"big.osm"},
         {}},
        {"built-in map build",
         EngineChoice::Builtin,
         false,
         [](int v) { return v > 400; },
         false,
         nullptr,
         {"big.map"},
         {"big.osm"}},
        {"Osmosis map build",
         EngineChoice::Osmosis,
         false,
         nullptr,
         true,
         nullptr,
         {"run_big.sh"},
         {"big.osm"}},
        {"splitting", EngineChoice::Builtin, true, nullptr, false, "   -> ", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stage);
        const fs::path root = test::scratch_dir("stop_stage");
        fs::create_directories(root / "work");
        const AppPaths paths = stand_in_program(root / "bin");
        std::ofstream(paths.osmosis_dir / "hang") << "\n";
        write_large_fixture(root / "work" / "big.shp", 5000);
        RunSettings s = settings_for(root / "work", "big.shp", c.engine);
        s.split = c.split;

        ActingHost host;
        RunContext ctx(host, paths, kNoRegions);
        const auto stop = ctx.stop;
        if (c.at_progress)
            host.on_progress = [&](int v) {
                if (c.at_progress(v))
                    stop->request();
            };
        if (c.at_busy)
            host.on_busy = [&] { stop->request(); };
        if (c.at_log)
            host.on_log = [&](const std::string &msg) {
                if (msg.rfind(c.at_log, 0) == 0)
                    stop->request();
            };
        const RunOutcome outcome = run_process(s, ctx);

        EXPECT_TRUE(outcome.stopped);
        EXPECT_EQ(outcome.stopped_maps, 1);
        std::vector<std::string> expected_tail = {"⏹ 중지됨"};
        if (!c.removed.empty()) {
            std::string names;
            for (const std::string &n : c.removed)
                names += (names.empty() ? "" : ", ") + n;
            expected_tail.push_back("   🧹 완성되지 않은 파일을 지웠습니다: "
                                    + names);
        }
        expected_tail.push_back("📊 지도 1개 중 0개 성공, 0개 실패, 1개 중지");
        const std::vector<std::string> log = host.messages();
        ASSERT_GE(log.size(), expected_tail.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected_tail.size()),
                                           log.end()),
                  expected_tail)
            << ::testing::PrintToString(log);

        const fs::path out = c.split ? paths.split_dir : root / "work";
        std::vector<std::string> left;
        const std::vector<std::string> inputs = {"big.dbf", "big.prj", "big.shp", "big.shx"};
        for (const auto &e : fs::directory_iterator(out)) {
            const std::string name = path_to_utf8(e.path().filename());
            if (std::find(inputs.begin(), inputs.end(), name) == inputs.end())
                left.push_back(name);
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.kept);
    }
}

// A disk that fills while the OSM file is written: the truncated file is
// removed and named, and the file fails with the reason.
TEST(RunFailure, FullDiskRemovesTheTruncatedOsmFile)
{
    const fs::path root = test::scratch_dir("full_disk");
    const AppPaths paths = AppPaths::under(root / "bin");
    const fs::path work = root / "work";
    fs::create_directories(work);
    fs::create_directories(paths.base_dir);
    write_fixture(work / "parcels.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 3));
    // Everything written to this file goes to a device that is always full.
    fs::create_symlink("/dev/full", work / "parcels.osm");

    ActingHost host;
    const RunOutcome outcome = run_process(settings_for(work, "parcels.shp", EngineChoice::Builtin),
                                           paths, kNoRegions, host);
    EXPECT_EQ(outcome.failed, 1);
    const std::vector<std::string> log = host.messages();
    const auto failure = std::find_if(log.begin(), log.end(), [](const std::string &m) {
        return m.rfind("❌ 내부 오류: ", 0) == 0;
    });
    ASSERT_NE(failure, log.end()) << ::testing::PrintToString(log);
    EXPECT_NE(failure->find("parcels.osm"), std::string::npos) << *failure;
    ASSERT_NE(failure + 1, log.end());
    EXPECT_EQ(*(failure + 1), "   🧹 완성되지 않은 파일을 지웠습니다: parcels.osm");
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "parcels.osm")));
    EXPECT_FALSE(fs::exists(work / "parcels.map"));
}
