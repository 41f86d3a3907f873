// A folder of downloaded zips converts as the same folder unpacked does:
// the same maps, OSM files and split shapefiles, byte for byte.

#include "ColumnDetection.h"
#include "ConversionRun.h"
#include "Encoding.h"
#include "Fixtures.h"
#include "TestSupport.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

using namespace vellaro;
using namespace vellaro::fixtures;
using vellaro::test::default_regions;
using vellaro::test::RecordingHost;

namespace {

// Every file of `dir` but the inputs, by name; a map's creation date blanked.
std::map<std::string, std::string> outputs(const fs::path &dir)
{
    std::map<std::string, std::string> out;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        const std::string name = path_to_utf8(e.path().filename());
        const std::string ext = path_to_utf8(e.path().extension());
        // Outside a folder named split_result only .map and .osm files are kept, because an
        // ordinary run writes beside its inputs and the unpacked shapefiles must not enter the
        // comparison. In split_result every regular file but a .zip counts.
        if (!e.is_regular_file() || ext == ".zip"
            || (ext != ".map" && dir.filename() != "split_result" && ext != ".osm"))
            continue;
        // Keyed by file name in a sorted map, so two runs compare alike whatever order the
        // directory is read in.
        out.emplace(name, test::undated_bytes(e.path()));
    }
    return out;
}

// One input in both its forms: the zip, and the shapefile inside it that the other folder holds
// unpacked.
struct Download
{
    std::string zip;
    std::string member; // its stem within the zip, UTF-8
    Encoding names; // how the zip stores the member's name
    bool utf8_flag;
    // Passed to the fixture layer. The two downloads have three codes between them, matching the
    // three conversions expected in split mode against two in ordinary mode.
    std::vector<std::string> codes;
};

// The entries differ in how the member's name is stored: CP949 without the UTF-8 flag at the top
// level, and UTF-8 with the flag inside a folder. They also sort oppositely: by member name 11110
// precedes 41111, but by zip name 경기 precedes 서울. The two runs are therefore given their files in
// opposite order and must still agree.
const Download kDownloads[] = {
    {"LSMD_CONT_LDREG_서울_종로구.zip",
     "LSMD_CONT_LDREG_11110_202510",
     Encoding::Cp949,
     false,
     {"1111010100", "1114010200"}},
    {"LSMD_CONT_LDREG_경기_수원시.zip",
     "연속지적도/LSMD_CONT_LDREG_41111_202510",
     Encoding::Utf8,
     true,
     {"4111110100"}},
};

// The same two files, unpacked into `unpacked` and as downloaded into `zipped`.
void write_downloads(const fs::path &unpacked, const fs::path &zipped)
{
    for (const Download &d : kDownloads) {
        // Drops the folder part, so the member under 연속지적도/ is unpacked directly into the folder
        // as LSMD_CONT_LDREG_41111_202510.shp.
        const std::string stem = path_to_utf8(path_from_utf8(d.member).filename());
        const fs::path shp = unpacked / path_from_utf8(stem + ".shp");
        FixtureLayer fx = cadastral_layer(Encoding::Cp949, 5186, false, d.codes, 5);
        write_fixture(shp, fx);
        // The zip's entries come from the shapefile just written, so the fixture must be on disk
        // first.
        write_zip(zipped / path_from_utf8(d.zip),
                  shapefile_entries(shp, encode_strict(d.member, d.names), d.utf8_flag));
    }
}

RunSettings settings_for(const fs::path &dir, const std::vector<std::string> &files, bool split)
{
    RunSettings s;
    s.engine = EngineChoice::Builtin;
    s.target_dir = path_to_utf8(dir);
    s.shp_files = files;
    s.sel_name = "JIBUN";
    s.split = split;
    s.split_col = "COL_ADM_SE";
    s.jobs = 2;
    return s;
}

} // namespace

TEST(ZipRun, AFolderOfZipsConvertsAsTheFolderUnpackedByteForByte)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split mode" : "ordinary mode");
        const std::string mode = split ? "split" : "ordinary";
        const fs::path unpacked = vellaro::test::scratch_dir("zip_run/" + mode + "/unpacked");
        const fs::path zipped = vellaro::test::scratch_dir("zip_run/" + mode + "/zipped");
        write_downloads(unpacked, zipped);
        const std::vector<std::string> zip_files = list_shapefiles(zipped);
        ASSERT_EQ(zip_files.size(), 2u);

        // Index 0 is the unpacked folder and 1 the zipped one, following the order of the loop
        // below.
        std::map<std::string, std::string> made[2];
        std::vector<std::string> logs[2];
        int n = 0;
        for (const fs::path &dir : {unpacked, zipped}) {
            // Each run has its own base folder, which keeps one run's split_result from mixing
            // with the other's.
            const fs::path base
                = vellaro::test::scratch_dir("zip_run/" + mode + "/bin" + std::to_string(n));
            std::vector<std::string> files = list_shapefiles(dir);
            // Directory order is unspecified, so the list is sorted to give the run a fixed order.
            std::sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
                return path_from_utf8(a).filename() < path_from_utf8(b).filename();
            });
            RecordingHost host;
            const RunOutcome outcome
                = run_process(settings_for(dir, files, split),
                              vellaro::test::paths_with_runtime(base), default_regions(), host);
            EXPECT_EQ(outcome.failed, 0) << ::testing::PrintToString(host.messages());
            EXPECT_EQ(outcome.converted, split ? 3 : 2);
            made[n] = outputs(split ? base / "split_result" : dir);
            logs[n] = host.messages();
            ++n;
        }
        // Maps and OSM files; in split mode the split shapefiles, the theme and its
        // rules too (zips are not compared).
        EXPECT_EQ(made[0].size(), split ? 11u : 4u);
        std::vector<std::string> names[2];
        for (int i = 0; i < 2; ++i)
            for (const auto &[name, bytes] : made[i])
                names[i].push_back(name);
        // The byte comparison below walks only the unpacked run's files; this check is what
        // catches a file that only the zipped run made.
        EXPECT_EQ(names[0], names[1]);
        for (const auto &[name, bytes] : made[0]) {
            SCOPED_TRACE(name);
            // The count comes first because at() throws on a missing name. Comparing to a plain
            // bool keeps whole file contents out of a failure message.
            EXPECT_TRUE(made[1].count(name) && made[1].at(name) == bytes);
        }
        // The log says which member of which zip it converts.
        for (const char *line :
             {"   📦 'LSMD_CONT_LDREG_서울_종로구.zip' 안의 'LSMD_CONT_LDREG_11110_202510.shp'",
              "   📦 'LSMD_CONT_LDREG_경기_수원시.zip' 안의 "
              "'연속지적도/LSMD_CONT_LDREG_41111_202510.shp'"})
            EXPECT_EQ(std::count(logs[1].begin(), logs[1].end(), line), 1)
                << line << "\n"
                << ::testing::PrintToString(logs[1]);
        // Nothing was unpacked beside the zips.
        if (!split)
            for (const fs::directory_entry &e : fs::directory_iterator(zipped)) {
                const std::string ext = path_to_utf8(e.path().extension());
                // Searching back from position 0 can match only at the start, so this is a prefix
                // test.
                const bool theme = path_to_utf8(e.path().filename()).rfind("vellaro-theme", 0) == 0;
                EXPECT_TRUE(ext == ".zip" || ext == ".map" || ext == ".osm" || ext == ".lock"
                            || theme)
                    << e.path();
            }
    }
}
