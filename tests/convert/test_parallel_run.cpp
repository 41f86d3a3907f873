// Runs on several workers: the same maps, OSM files, split shapefiles and log
// as on one, a failed file that leaves the others alone, a stop that ends
// every worker, and split groups converted from memory as from their files.

#include "ConversionRun.h"
#include "Fixtures.h"
#include "RegionTable.h"
#include "SplitMode.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

using namespace vellaro;
using namespace vellaro::fixtures;
using vellaro::test::default_regions;
using vellaro::test::RecordingHost;

namespace {

// Every file under `dir` (by its path below it) with its bytes; a map's
// without the time it was made.
std::map<std::string, std::string> files_under(const fs::path &dir)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file())
            continue;
        out[path_to_utf8(fs::relative(e.path(), dir))] = test::undated_bytes(e.path());
    }
    return out;
}

// A working folder of four files, the second of which cannot be read.
void write_folder(const fs::path &work)
{
    write_fixture(work / "LSMD_11000.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 5));
    write_fixture(work / "broken.shp", cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2));
    fs::remove(work / "broken.dbf");
    write_fixture(work / "parcels.shp",
                  cadastral_layer(Encoding::Utf8, 5186, true, {"41000", "26000"}, 8));
    write_fixture(work / "mixed.shp",
                  cadastral_layer(Encoding::Cp949, 5186, false, {"48000", "30000", "27000"}, 9));
}

struct Result
{
    RunOutcome outcome;
    std::vector<std::string> log; // the run's folder written as <root>
    std::vector<std::string> statuses;
    std::map<std::string, std::string> files;
};

Result run_with_jobs(const std::string &name, bool split, int jobs)
{
    const fs::path root = vellaro::test::scratch_dir("parallel/" + name);
    const fs::path work = root / "work";
    fs::create_directories(work);
    write_folder(work);
    const AppPaths paths = AppPaths::under(root / "bin"); // the built-in engine
    fs::create_directories(paths.base_dir);

    RunSettings s;
    s.engine = EngineChoice::Builtin;
    s.target_dir = path_to_utf8(work);
    s.shp_files = {"LSMD_11000.shp", "broken.shp", "parcels.shp", "mixed.shp"};
    s.sel_name = "JIBUN";
    s.split = split;
    s.split_col = "COL_ADM_SE";
    s.jobs = jobs;
    RecordingHost host;
    Result r;
    r.outcome = run_process(s, paths, default_regions(), host);
    const std::string root_text = path_to_utf8(fs::absolute(root));
    for (std::string m : host.messages()) {
        for (std::size_t at; (at = m.find(root_text)) != std::string::npos;)
            m.replace(at, root_text.size(), "<root>");
        r.log.push_back(m);
    }
    r.statuses = host.statuses;
    r.files = files_under(split ? paths.split_dir : work);
    return r;
}

} // namespace

TEST(ParallelRun, TwoWorkersGiveWhatOneGives)
{
    struct Case
    {
        bool split;
        int converted;
        const char *count_line;
    };
    const Case cases[] = {
        {false, 3, "📊 지도 4개 중 3개 성공, 1개 실패"},
        {true, 6, "📊 지도 7개 중 6개 성공, 1개 실패"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.split ? "split" : "ordinary");
        const std::string mode = c.split ? "split" : "ordinary";
        const Result one = run_with_jobs(mode + "1", c.split, 1);
        const Result two = run_with_jobs(mode + "2", c.split, 2);

        EXPECT_EQ(one.log, two.log);
        EXPECT_EQ(one.statuses, two.statuses);
        EXPECT_EQ(one.files.size(), two.files.size());
        for (const auto &[file, bytes] : one.files) {
            const auto other = two.files.find(file);
            ASSERT_NE(other, two.files.end()) << file;
            EXPECT_TRUE(other->second == bytes) << file << " differs";
        }
        // The unreadable file fails alone; the files after it are converted.
        for (const Result *r : {&one, &two}) {
            EXPECT_EQ(r->outcome.converted, c.converted);
            EXPECT_EQ(r->outcome.failed, 1);
            EXPECT_NE(std::find(r->log.begin(), r->log.end(), c.count_line), r->log.end())
                << ::testing::PrintToString(r->log);
        }
        const char *last_map = c.split ? "대구광역시_27000.map" : "mixed.map";
        EXPECT_EQ(two.files.count(last_map), 1u);
    }
}

// A stop during a run on two workers: the file that was running is counted
// as stopped, no map is half made, and the lines of each file stay together.
TEST(ParallelRun, AStopEndsEveryWorker)
{
    const fs::path root = vellaro::test::scratch_dir("parallel/stop");
    const fs::path work = root / "work";
    fs::create_directories(work);
    write_large_fixture(work / "first.shp", 3000);
    write_large_fixture(work / "second.shp", 3000);
    const AppPaths paths = AppPaths::under(root / "bin");
    fs::create_directories(paths.base_dir);

    RunSettings s;
    s.engine = EngineChoice::Builtin;
    s.target_dir = path_to_utf8(work);
    s.shp_files = {"first.shp", "second.shp"};
    s.sel_name = "JIBUN";
    s.jobs = 2;

    class StoppingHost : public RecordingHost
    {
    public:
        explicit StoppingHost(std::shared_ptr<StopFlag> flag)
            : stop(std::move(flag))
        {
        }
        void log(const std::string &msg, LogTag tag) override
        {
            RecordingHost::log(msg, tag);
            if (msg == "🔍 로딩: first")
                stop->request();
        }
        std::shared_ptr<StopFlag> stop;
    };
    const auto stop = std::make_shared<StopFlag>();
    StoppingHost host(stop);
    RunContext ctx(host, paths, RegionTable(), stop);
    const RunOutcome outcome = run_process(s, ctx);

    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.failed, 0);
    // The first file was running when the stop came; the second was running,
    // done, or not yet taken by its worker.
    EXPECT_GE(outcome.stopped_maps, 1);
    EXPECT_LE(outcome.converted + outcome.stopped_maps, 2);
    EXPECT_FALSE(fs::exists(work / "first.map"));
    EXPECT_EQ(fs::exists(work / "second.map"), outcome.converted == 1);

    const std::vector<std::string> log = host.messages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), summary_line(outcome));
    const auto first = std::find(log.begin(), log.end(), "🔍 로딩: first");
    const auto second = std::find(log.begin(), log.end(), "🔍 로딩: second");
    const auto stopped = std::find(log.begin(), log.end(), "⏹ 중지됨");
    ASSERT_NE(stopped, log.end());
    EXPECT_LT(first, stopped);
    if (second != log.end()) {
        EXPECT_LT(first, second);
    }
    EXPECT_LT(second == log.end() ? first : second, stopped);
}

// A split group is converted from the rows in memory; they must be what its
// split file gives back, which is what the group's map was made from before.
TEST(ParallelRun, AGroupInMemoryIsWhatItsSplitFileGivesBack)
{
    const fs::path dir = vellaro::test::scratch_dir("parallel/round_trip");
    const GeosContext geos;
    const std::string cases[] = {
        "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", // outer ring counter-clockwise
        "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", // clockwise already
        "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))", // hole clockwise
        "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))", // both wrong
        "MULTIPOLYGON (((0 0, 0 5, 5 5, 5 0, 0 0)), ((20 0, 25 0, 25 5, 20 5, 20 0)))",
        "POLYGON EMPTY",
        // Crossing itself: no way round; a shapefile leaves it as it is.
        "POLYGON ((0 0, 10 10, 10 0, 0 10, 0 0))",
        "POLYGON ((0 0, 0 10, 10 0, 10 10, 0 0))",
        // A spike back along its own edge.
        "POLYGON ((0 0, 10 0, 5 0, 5 5, 0 5, 0 0))",
    };
    for (const std::string &wkt : cases) {
        SCOPED_TRACE(wkt);
        FeatureTable table;
        table.columns = {"NAME"};
        table.rows = {{std::string("a")}};
        table.geoms.push_back(shape_from_wkt(geos, wkt));
        table.crs = "EPSG:5186";
        const fs::path shp = dir / "group.shp";
        write_shapefile(shp, table, {0}, Encoding::Utf8, geos);
        ReadOptions opts;
        const FeatureTable back = read_shapefile(shp, opts, geos);
        ASSERT_EQ(back.row_count(), 1u);

        const Shape held = as_split_file_holds(shape_from_wkt(geos, wkt));
        ASSERT_EQ(static_cast<bool>(held), static_cast<bool>(back.geoms[0]));
        EXPECT_EQ(shape_to_wkt(geos, held), shape_to_wkt(geos, back.geoms[0]));
    }
}
