// Runs that meet each other, stops in every stage and failed writes: what a
// run reads cannot be changed by another run, and what a step leaves
// unfinished is removed and named in the log.

#include "ConversionRun.h"
#include "Fixtures.h"
#include "FolderLock.h"
#include "RegionTable.h"
#include "SmallDisk.h"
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
// removed and named, the map and OSM file an earlier run made stay as they
// were, and the count line counts the stopped file.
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
         {"big.osm.임시"},
         {}},
        {"built-in map build",
         EngineChoice::Builtin,
         false,
         [](int v) { return v > 400; },
         false,
         nullptr,
         {"big.map.임시", "big.osm.임시"},
         {}},
        {"Osmosis map build",
         EngineChoice::Osmosis,
         false,
         nullptr,
         true,
         nullptr,
         {"run_big.sh", "big.osm.임시"},
         {}},
        {"splitting", EngineChoice::Builtin, true, nullptr, false, "   -> ", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stage);
        const fs::path root = test::scratch_dir("stop_stage");
        fs::create_directories(root / "work");
        const AppPaths paths = stand_in_program(root / "bin");
        std::ofstream(paths.osmosis_dir / "hang") << "\n";
        write_large_fixture(root / "work" / "big.shp", 5000);
        // What an earlier run made: untouched by this run's stop.
        std::ofstream(root / "work" / "big.map") << "an earlier map";
        std::ofstream(root / "work" / "big.osm") << "an earlier OSM file";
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

        EXPECT_EQ(file_text(root / "work" / "big.map"), "an earlier map");
        EXPECT_EQ(file_text(root / "work" / "big.osm"), "an earlier OSM file");
        const fs::path out = c.split ? paths.split_dir : root / "work";
        std::vector<std::string> left;
        const std::vector<std::string> inputs
            = {"big.dbf", "big.map", "big.osm", "big.prj", "big.shp", "big.shx"};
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
// removed and named, and the file fails with the reason in the user's words.
TEST(RunFailure, FullDiskRemovesTheTruncatedOsmFile)
{
    const fs::path root = test::scratch_dir("full_disk");
    const AppPaths paths = AppPaths::under(root / "bin");
    const fs::path work = root / "work";
    fs::create_directories(work);
    fs::create_directories(paths.base_dir);
    write_fixture(work / "parcels.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 3));
    // Everything written to the OSM file goes to a device that is always full.
    fs::create_symlink("/dev/full", work / path_from_utf8("parcels.osm.임시"));

    ActingHost host;
    const RunOutcome outcome = run_process(settings_for(work, "parcels.shp", EngineChoice::Builtin),
                                           paths, kNoRegions, host);
    EXPECT_EQ(outcome.failed, 1);
    const std::vector<std::string> log = host.messages();
    const auto failure = std::find_if(log.begin(), log.end(),
                                      [](const std::string &m) { return m.rfind("❌ '", 0) == 0; });
    ASSERT_NE(failure, log.end()) << ::testing::PrintToString(log);
    EXPECT_EQ(*failure,
              "❌ '" + path_to_utf8(work / "parcels.osm") + ".임시"
                  + "'을(를) 쓸 수 없습니다: 디스크에 빈 공간이 없습니다. 공간을 비운 뒤 다시 "
                    "실행하세요.");
    ASSERT_NE(failure + 1, log.end());
    EXPECT_EQ(*(failure + 1),
              "   🧹 완성되지 않은 파일을 지웠습니다: parcels.osm.임시");
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / path_from_utf8("parcels.osm.임시"))));
    EXPECT_FALSE(fs::exists(work / "parcels.map"));
}

// A re-run whose map build fails, or finds the disk full, leaves the map
// and the OSM file of the earlier run as they were, with either engine
// (Osmosis itself on the full disk), and nothing of its own behind.
TEST(RunFailure, AFailedReRunLeavesTheEarlierMap)
{
    struct Case
    {
        const char *name;
        EngineChoice engine;
        bool full_disk; // else the build fails
        const char *removed; // the start of the removal line's names
    };
    const Case cases[] = {
        {"built-in, failure", EngineChoice::Builtin, false, "big.osm.임시"},
        {"Osmosis, failure", EngineChoice::Osmosis, false, "big.osm.임시"},
        {"built-in, full disk", EngineChoice::Builtin, true, "big.map.임시"},
        {"Osmosis, full disk", EngineChoice::Osmosis, true, "big.map.임시"},
    };
    // The sizes of this run's OSM file and map, from a run with room to spare.
    const fs::path sizes = test::scratch_dir("rerun_sizes");
    write_large_fixture(sizes / "big.shp", 3000);
    ActingHost sizing;
    ASSERT_EQ(run_process(settings_for(sizes, "big.shp", EngineChoice::Builtin),
                          AppPaths::under(sizes / "bin"), kNoRegions, sizing)
                  .converted,
              1);
    const std::size_t osm_kib = fs::file_size(sizes / "big.osm") / 1024;
    const std::size_t map_kib = fs::file_size(sizes / "big.map") / 1024;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = test::scratch_dir("rerun_fails");
        test::SmallDisk disk(root / "work", 4 * (osm_kib + map_kib) + 4096);
        if (c.full_disk && !disk.mounted())
            GTEST_SKIP() << "no right to mount a small disk";
        const fs::path work = c.full_disk ? disk.dir() : root / "plain";
        fs::create_directories(work);
        write_large_fixture(work / "big.shp", 3000);
        std::ofstream(work / "big.map") << "an earlier map";
        std::ofstream(work / "big.osm") << "an earlier OSM file";
        // Osmosis as the program folder has it; for the failure a launcher
        // that fails as Java does.
        AppPaths paths = test::paths_with_runtime(root / "bin");
        fs::create_directories(paths.base_dir);
        if (c.engine == EngineChoice::Osmosis && !c.full_disk) {
            paths = stand_in_program(root / "bin");
            std::ofstream(paths.osmosis_dir / "exit_code") << "1\n";
        }
        if (c.engine == EngineChoice::Builtin && !c.full_disk) {
            // The work map's place is taken by a folder that cannot be removed.
            fs::create_directories(work / path_from_utf8("big.map.임시") / "in the way");
        }
        if (c.full_disk)
            disk.fill(osm_kib + map_kib / 2); // room for the OSM file, not for the map

        ActingHost host;
        ::testing::internal::CaptureStdout();
        const RunOutcome outcome
            = run_process(settings_for(work, "big.shp", c.engine), paths, kNoRegions, host);
        ::testing::internal::GetCapturedStdout();
        const std::vector<std::string> log = host.messages();
        EXPECT_EQ(outcome.failed, 1) << ::testing::PrintToString(log);
        EXPECT_EQ(file_text(work / "big.map"), "an earlier map");
        EXPECT_EQ(file_text(work / "big.osm"), "an earlier OSM file");
        EXPECT_FALSE(fs::exists(work / path_from_utf8("big.osm.임시")));
        if (c.full_disk) {
            EXPECT_FALSE(fs::exists(work / path_from_utf8("big.map.임시")));
        }
        if (c.removed) {
            const std::string line = "   🧹 완성되지 않은 파일을 지웠습니다: "
                + std::string(c.removed);
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string &m) {
                return m.rfind(line, 0) == 0;
            })) << ::testing::PrintToString(log);
        }
    }
}

// A run the system killed leaves its work files; the next run in that
// folder removes them and names them, and touches nothing else.
TEST(RunFailure, TheNextRunRemovesWhatAKilledRunLeft)
{
    const fs::path work = test::scratch_dir("killed_run");
    write_fixture(work / "parcels.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2));
    std::ofstream(work / path_from_utf8("old.map.임시")) << "half a map";
    std::ofstream(work / path_from_utf8("old.osm.임시")) << "<osm";
    std::ofstream(work / path_from_utf8("notes.임시")) << "the user's own";
    ActingHost host;
    const RunOutcome outcome = run_process(settings_for(work, "parcels.shp", EngineChoice::Builtin),
                                           AppPaths::under(work / "bin"), kNoRegions, host);
    EXPECT_EQ(outcome.converted, 1);
    EXPECT_TRUE(
        logged(host,
               "🧹 끝나지 못한 지난 작업이 남긴 임시 파일을 지웠습니다: "
               "old.map.임시, "
               "old.osm.임시"))
        << ::testing::PrintToString(host.messages());
    EXPECT_FALSE(fs::exists(work / path_from_utf8("old.map.임시")));
    EXPECT_FALSE(fs::exists(work / path_from_utf8("old.osm.임시")));
    EXPECT_TRUE(fs::exists(work / path_from_utf8("notes.임시")));
    EXPECT_TRUE(fs::exists(work / "parcels.map"));
    EXPECT_FALSE(fs::exists(work / path_from_utf8("parcels.map.임시")));
}

// Places the run cannot write to. A read-only working folder is refused
// before any file is read, in one line; a read-only program folder stops
// only the engine that needs its mapping file (Osmosis), the built-in one
// warns and goes on.
TEST(RunFailure, ReadOnlyPlaces)
{
    const fs::path root = test::scratch_dir("read_only");
    test::SmallDisk data(root / "work", 4096);
    test::SmallDisk program(root / "bin", 4096);
    if (!data.mounted() || !program.mounted())
        GTEST_SKIP() << "no right to mount a small disk";
    const AppPaths paths = test::paths_with_runtime(program.dir());
    write_fixture(data.dir() / "parcels.shp",
                  cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 3));
    const fs::path mapping = paths.temp_mapping_file;

    struct Case
    {
        const char *name;
        bool data_read_only;
        bool program_read_only;
        EngineChoice engine;
        int converted;
        bool aborted;
        std::string line; // a line of the log
    };
    const Case cases[] = {
        {"read-only working folder", true, false, EngineChoice::Builtin, 0, true,
         "❌ 작업 폴더('" + path_to_utf8(data.dir())
             + "')에 지도를 만들 수 없어 시작하지 않습니다 (지도는 셰이프파일과 같은 폴더에 "
               "만들어집니다): 읽기 전용인 곳입니다. 쓸 수 있는 폴더로 옮겨 실행하세요."},
        {"read-only program folder, built-in", false, true, EngineChoice::Builtin, 1, false,
         "⚠️ 매핑 파일('" + path_to_utf8(mapping)
             + "')을 쓸 수 없습니다: 읽기 전용인 곳입니다. 내장 엔진은 이 파일 없이 지도를 "
               "만들므로 계속합니다."},
        {"read-only program folder, Osmosis", false, true, EngineChoice::Osmosis, 0, true,
         "❌ 설정 생성 실패: '" + path_to_utf8(mapping)
             + "'을(를) 쓸 수 없습니다: 읽기 전용인 곳입니다. 쓸 수 있는 폴더로 옮겨 "
               "실행하세요."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(data.set_read_only(c.data_read_only));
        ASSERT_TRUE(program.set_read_only(c.program_read_only));
        ActingHost host;
        RunSettings s = settings_for(data.dir(), "parcels.shp", c.engine);
        const RunOutcome outcome = run_process(s, paths, kNoRegions, host);
        EXPECT_EQ(outcome.converted, c.converted);
        EXPECT_EQ(outcome.aborted, c.aborted);
        EXPECT_TRUE(logged(host, c.line)) << ::testing::PrintToString(host.messages());
        const std::vector<std::string> log = host.messages();
        const auto errors = std::count_if(
            log.begin(), log.end(), [](const std::string &m) { return m.rfind("❌", 0) == 0; });
        EXPECT_EQ(errors, c.aborted ? 1 : 0);
        // Refused before the first file is read.
        EXPECT_EQ(std::any_of(log.begin(), log.end(),
                              [](const std::string &m) { return m.rfind("🔍 로딩", 0) == 0; }),
                  !c.aborted);
        ASSERT_TRUE(data.set_read_only(false));
        fs::remove(data.dir() / "parcels.map");
        fs::remove(data.dir() / "parcels.osm");
    }
}
