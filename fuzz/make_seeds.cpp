// Writes a small seed corpus for every fuzz target:
//   vellaro-fuzz-seeds OUT_DIR  ->  OUT_DIR/<target>/seed_<n>
// Seeds are typical and borderline inputs; libFuzzer grows the corpus from them.

#include "Encoding.h"
#include "GeosHandles.h"
#include "MapWriter.h"
#include "RegionTable.h"
#include "ShapefileSeeds.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace vellaro;

namespace {

using Seeds = std::vector<std::string>;

std::string with_encoding(Encoding enc, const std::string &bytes)
{
    return std::string(1, static_cast<char>(enc)) + bytes;
}

Seeds decode_text_seeds()
{
    const std::string korean = "서울특별시 종로구 세종로 1-1";
    Seeds seeds;
    for (const Encoding enc : {Encoding::Utf8, Encoding::Cp949, Encoding::EucKr}) {
        seeds.push_back(with_encoding(enc, "11000 ASCII"));
        seeds.push_back(with_encoding(enc, encode_strict(korean, enc)));
        seeds.push_back(with_encoding(enc, encode_strict(korean, enc).substr(0, 5)));
    }
    seeds.push_back(with_encoding(Encoding::Cp949, encode_strict("힣똠", Encoding::Cp949)));
    seeds.push_back(with_encoding(Encoding::Utf8, "\xEF\xBB\xBF\xF0\x9F\x98\x80"));
    seeds.push_back(with_encoding(Encoding::Cp949, "\xC9\xA1\x80\xFF"));
    return seeds;
}

Seeds file_name_seeds()
{
    return {"서울특별시 중구_11140",    "../escaped_11000", "..\\up", "C:\\x*y?z\"<>|", "..", ".",
            std::string("a\0b\x1f", 4), "Region_NULL"};
}

Seeds region_file_seeds()
{
    const std::string utf8 = std::string(DEFAULT_SIGUNGU_DATA) + "11140 , 서울특별시 중구 ,x\r\n";
    return {utf8, encode_strict(utf8, Encoding::Cp949),
            "\xEF\xBB\xBF"
            "11000,\xC2\xA0서울\xE3\x80\x80\r41000,\n,x",
            std::string("\xFF\xFE"
                        "1\0"
                        "1\0",
                        6),
            "11000,../escaped\n26000,a:b\n"};
}

// Maps of the built-in writer: one parcel, a few with a name and a long
// outline over several tiles, and the same cut short and with a bad byte.
Seeds map_reader_seeds()
{
    using namespace vellaro::mapwriter;
    MapInput one;
    one.tags = {{"highway", "path"}, {"place", "locality"}};
    const double lat[] = {37.5, 37.5, 37.501, 37.5};
    const double lon[] = {127.0, 127.001, 127.001, 127.0};
    one.add_way(lat, lon, 4, 0);
    one.pois.push_back({37.5005, 127.0007, 1, "1-1", -1});
    MapInput many = one;
    std::vector<double> long_lat, long_lon;
    for (int i = 0; i <= 40; ++i) {
        long_lat.push_back(37.4 + 0.005 * i);
        long_lon.push_back(126.9 + 0.004 * (i % 7));
    }
    long_lat.push_back(long_lat.front());
    long_lon.push_back(long_lon.front());
    many.add_way(long_lat.data(), long_lon.data(), long_lat.size(), 0);
    many.pois.push_back({37.45, 126.91, 1, "산12-3 임", -1});
    const TagRules rules {{{"highway", "path", 13}}, {{"place", "locality", 16}}};
    MapOptions options;
    options.creation_time_ms = 1700000000000;
    options.threads = 1;
    const GeosContext geos;
    Seeds seeds;
    const fs::path map = fs::temp_directory_path() / "vellaro-fuzz-seed.map";
    for (const MapInput *input : {&one, &many}) {
        write_map(map, *input, rules, options, geos);
        std::ifstream in(map, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove(map);
    const std::string whole = seeds.back();
    seeds.push_back(whole.substr(0, whole.size() / 2));
    std::string flipped = whole;
    flipped[flipped.size() - 20] = static_cast<char>(0x7f);
    seeds.push_back(flipped);
    return seeds;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::map<std::string, Seeds> corpora = {
        {"decode_text", decode_text_seeds()},         {"file_name", file_name_seeds()},
        {"map_reader", map_reader_seeds()},           {"region_file", region_file_seeds()},
        {"shapefile", fuzz_seeds::shapefile_seeds()},
    };
    const fs::path out(argv[1]);
    for (const auto &[target, seeds] : corpora) {
        fs::create_directories(out / target);
        for (std::size_t i = 0; i < seeds.size(); ++i)
            std::ofstream(out / target / ("seed_" + std::to_string(i)), std::ios::binary)
                << seeds[i];
    }
    return 0;
}
