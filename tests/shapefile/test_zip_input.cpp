// Shapefiles read in place from zips: member names in every encoding a
// download comes with, and the same table as the files unpacked.

#include "ColumnDetection.h"
#include "Encoding.h"
#include "FeatureTable.h"
#include "Fixtures.h"
#include "InputFile.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace vellaro;
using namespace vellaro::fixtures;

namespace {

const GeosContext &geos()
{
    return GeosContext::thread_local_instance();
}

FeatureTable read_all(const fs::path &shp, unsigned threads = 1)
{
    ReadOptions opts;
    opts.encoding = std::nullopt;
    opts.threads = threads;
    return read_shapefile(shp, opts, geos());
}

// Everything a read gives, as text.
std::vector<std::string> table_text(const FeatureTable &t)
{
    std::vector<std::string> out {t.crs.value_or("(no crs)")};
    for (const std::string &c : t.columns)
        out.push_back("column " + c);
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            row += value_text(t.rows.at(r, c)) + "|";
        const GeomPtr g = t.geoms[r].to_geos(geos());
        out.push_back(row + (g ? geom_to_wkt(geos(), g.get(), 6) : "null"));
    }
    return out;
}

const std::string kMember = "LSMD_CONT_LDREG_11650_202510";
const std::string kKoreanMember = "연속지적도/LSMD_CONT_LDREG_서초구_11650";

} // namespace

// A download names its members in cp949 without saying so, or in UTF-8 with
// or without the zip's mark; each is listed by its name and read as the
// files unpacked are.
TEST(ZipInput, MembersInEveryNameEncodingReadAsTheFilesUnpacked)
{
    ScratchDir src("zip_src");
    const fs::path shp = src / "parcels.shp";
    write_fixture(shp, cadastral_layer(Encoding::Cp949, 5186, false, {"11000", "11650"}, 6));
    const std::vector<std::string> unpacked = table_text(read_all(shp));

    struct Case
    {
        const char *zip;
        std::string stored; // the member's stem as the zip stores it
        bool utf8_flag;
        std::string listed; // its stem as listed
    };
    const Case cases[] = {
        {"ascii.zip", kMember, false, kMember},
        {"cp949.zip", encode_strict(kKoreanMember, Encoding::Cp949), false, kKoreanMember},
        {"utf8_marked.zip", kKoreanMember, true, kKoreanMember},
        {"utf8_unmarked.zip", kKoreanMember, false, kKoreanMember},
    };
    ScratchDir dir("zip_names");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zip);
        std::vector<ZipEntry> entries = shapefile_entries(shp, c.stored, c.utf8_flag);
        // What a Mac adds to a zip it makes is no shapefile.
        entries.push_back({"__MACOSX/._" + c.stored + ".shp", "x", false});
        write_zip(dir / c.zip, entries);

        EXPECT_EQ(zip_shapefiles(dir / c.zip), std::vector<std::string> {c.listed + ".shp"});
        const fs::path member = dir / c.zip / path_from_utf8(c.listed + ".shp");
        EXPECT_EQ(table_text(read_all(member)), unpacked);
        EXPECT_EQ(read_columns(member).encoding, Encoding::Cp949);
    }
    // Nothing of them was unpacked beside the zips.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, std::size(cases));
}

TEST(ZipInput, ALargeMemberReadOnThreadsIsReadInOne)
{
    ScratchDir dir("zip_large");
    const fs::path shp = dir / "large.shp";
    write_large_fixture(shp, 20000);
    write_zip(dir / "large.zip", shapefile_entries(shp, "in/large", false));
    const std::vector<std::string> one = table_text(read_all(shp));
    EXPECT_EQ(table_text(read_all(dir / "large.zip" / "in" / "large.shp", 4)), one);
}

// The files of a member are checked as those on disk are; a zip that is
// none, or holds no shapefile, says so.
TEST(ZipInput, DamageAndEmptyZipsAreNamed)
{
    ScratchDir src("zip_damage_src");
    const fs::path shp = src / "parcels.shp";
    write_fixture(shp, cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 3));
    ScratchDir dir("zip_damage");
    std::vector<ZipEntry> without_dbf;
    for (const ZipEntry &e : shapefile_entries(shp, "parcels", false))
        if (e.name != "parcels.dbf")
            without_dbf.push_back(e);
    write_zip(dir / "no_dbf.zip", without_dbf);
    write_zip(dir / "no_shp.zip", {{"readme.txt", "hello", false}});
    std::ofstream(dir / "junk.zip", std::ios::binary) << "not a zip at all";

    const auto message = [](const fs::path &p) -> std::string {
        try {
            read_all(p);
        } catch (const ShapefileError &e) {
            return e.what();
        }
        return "(read)";
    };
    EXPECT_NE(message(dir / "no_dbf.zip" / "parcels.shp").find("'parcels.shp'의 속성 파일(.dbf)"),
              std::string::npos)
        << message(dir / "no_dbf.zip" / "parcels.shp");
    EXPECT_NE(message(dir / "no_shp.zip").find("'no_shp.zip'에 셰이프파일(.shp)이 없습니다"),
              std::string::npos);
    EXPECT_NE(message(dir / "junk.zip").find("'junk.zip'은(는) 읽을 수 있는 zip 파일이 아닙니다"),
              std::string::npos);

    // Listed as themselves, beside the members of a sound zip, in listing order.
    write_zip(dir / "sound.zip", shapefile_entries(shp, "a/parcels", true));
    std::vector<std::string> names = list_shapefiles(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string> {"junk.zip", "no_dbf.zip/parcels.shp", "no_shp.zip",
                                         "sound.zip/a/parcels.shp"}));
}
