/*
 * Builds the starting inputs in memory: each layer is written to disk through the fixtures, its
 * files are read back and joined into one byte string, and the strings are returned as a list. All
 * layers go to the same path, so each must be packed before the next is written. Plain layers come
 * first; then come files whose points or table bytes are altered in place after writing, for
 * shapes and damage the fixture step is not asked to make.
 */
#pragma once
// Seeds of the shapefile target: small shapefiles written by the test
// fixtures (GDAL, independent of the program's writer), packed as
// fuzz_shapefile reads them: five little-endian 32-bit lengths (.shp, .shx,
// .dbf, .prj, .cpg), one encoding-choice byte, then the files' bytes.

#include "Fixtures.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vellaro::fuzz_seeds {

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps line-end
// bytes as they are on Windows.
inline std::string file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The five lengths take 20 bytes, the choice byte sits at offset 20 and the bodies start at 21, in
// the order of the extensions below.
inline std::string pack_shapefile(const fs::path &shp, std::uint8_t choice)
{
    std::string header, body;
    for (const char *ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
        fs::path p = shp;
        p.replace_extension(ext);
        // A missing part still gets its length, zero, so the later lengths keep their places.
        const std::string bytes = fs::exists(p) ? file_bytes(p) : std::string();
        // Lowest byte first: a size of 300 (0x12C) is stored as 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            header.push_back(static_cast<char>((bytes.size() >> (8 * i)) & 0xFF));
        body += bytes;
    }
    return header + static_cast<char>(choice) + body;
}

inline std::vector<std::string> shapefile_seeds()
{
    using namespace fixtures;
    const ScratchDir dir("fuzz_seeds");
    const fs::path shp = dir / "seed.shp";
    std::vector<std::string> seeds;
    auto add = [&](const FixtureLayer &fx, std::uint8_t choice) {
        write_fixture(shp, fx);
        seeds.push_back(pack_shapefile(shp, choice));
    };
    add(cadastral_layer(Encoding::Cp949, 5186, false, {"11000", "41000"}, 3), 0);
    add(cadastral_layer(Encoding::Utf8, 4326, true, {"11000"}, 2), 1);
    add(cadastral_layer(Encoding::EucKr, 5174, true, {"26000"}, 2), 3);
    add(geometry_cases_layer(5186), 0);
    FixtureLayer first_row_utf8 = cadastral_layer(Encoding::Cp949, 0, false, {"11000"}, 3);
    first_row_utf8.rows[0].values[1] = std::string("1천"); // 31 C3 B5: also UTF-8
    add(first_row_utf8, 0);
    FixtureLayer points = cadastral_layer(Encoding::Utf8, 5179, false, {"11000"}, 2);
    points.shape = FixtureShape::Point;
    for (FixtureRow &r : points.rows)
        r.wkt = "POINT (953900 1952000)";
    add(points, 2);
    FixtureLayer z = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 1);
    z.shape = FixtureShape::PolygonZ;
    z.rows[0].wkt = "POLYGON Z ((198000 551900 0, 198020 551900 0, 198020 551920 5, "
                    "198000 551900 0))";
    add(z, 1);
    // Rings the other way round (outer counter-clockwise, hole clockwise),
    // and a ring without area.
    FixtureLayer rings = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2);
    const Origin o = korea_origin(5186);
    rings.rows[0].wkt = "POLYGON ((" + std::to_string(o.x) + " " + std::to_string(o.y) + ", "
        + std::to_string(o.x) + " " + std::to_string(o.y + 100) + ", " + std::to_string(o.x + 100)
        + " " + std::to_string(o.y + 100) + ", " + std::to_string(o.x + 100) + " "
        + std::to_string(o.y) + ", " + std::to_string(o.x) + " " + std::to_string(o.y) + "), ("
        + std::to_string(o.x + 20) + " " + std::to_string(o.y + 20) + ", "
        + std::to_string(o.x + 30) + " " + std::to_string(o.y + 20) + ", "
        + std::to_string(o.x + 30) + " " + std::to_string(o.y + 30) + ", "
        + std::to_string(o.x + 20) + " " + std::to_string(o.y + 30) + ", "
        + std::to_string(o.x + 20) + " " + std::to_string(o.y + 20) + "))";
    // Written without `add`, because the points have to be changed before the files are packed.
    write_fixture(shp, rings);
    const double outer[5][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    const double hole[5][2] = {{20, 20}, {20, 30}, {30, 30}, {30, 20}, {20, 20}};
    // Both rings have five points, so the outer one is points 0 to 4 and the hole 5 to 9;
    // overwriting them leaves all counts valid. The second record's points share one x, hence no
    // area.
    for (std::size_t p = 0; p < 5; ++p) {
        set_shp_point(shp, 0, p, o.x + outer[p][0], o.y + outer[p][1]);
        set_shp_point(shp, 0, 5 + p, o.x + hole[p][0], o.y + hole[p][1]);
        set_shp_point(shp, 1, p, o.x + 500, o.y + 10.0 * double(p % 3));
    }
    seeds.push_back(pack_shapefile(shp, 1));
    // The .dbf's record area: a record marked deleted, the end mark left
    // out, and a byte put into the second record (refused: values shifted).
    write_fixture(shp, cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 3));
    fs::path dbf = shp;
    dbf.replace_extension(".dbf");
    const std::string records = file_bytes(dbf);
    // 193 bytes: the 32-byte table header, five 32-byte field descriptors and the terminator byte.
    const std::size_t header_length = 32 + 32 * 5 + 1;
    // 80 bytes: the deletion flag, then the five field widths. These must match the fixture's
    // columns, or the edits below hit other bytes.
    const std::size_t record_length = 1 + 19 + 30 + 1 + 5 + 24;
    const auto add_dbf = [&](std::string bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before packing reads them.
        std::ofstream(dbf, std::ios::binary | std::ios::trunc) << bytes;
        seeds.push_back(pack_shapefile(shp, 1));
    };
    // Offset 193 + 80 = 273 is the second record's deletion flag.
    add_dbf(std::string(records).replace(header_length + record_length, 1, "*"));
    add_dbf(records.substr(0, records.size() - 1));
    // Offset 293 is where the second record's second field starts, past the flag and the 19-byte
    // first field.
    add_dbf(std::string(records).insert(header_length + record_length + 1 + 19, "0"));
    return seeds;
}

} // namespace vellaro::fuzz_seeds
