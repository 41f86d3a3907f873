// Writes sample shapefile folders for trying the program and for benchmarks.
//
//   vellaro-fixtures sample DIR           a few small cadastral files
//   vellaro-fixtures large DIR N [ENC]    N parcels in one file (ENC: cp949, utf-8)
//   vellaro-fixtures national DIR SCALE [--seed N] [--provinces 11,47]
//                                         one file per 시/도, SCALE of the whole country

#include "Fixtures.h"
#include "NationalFixtures.h"

#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

using namespace vellaro;
using namespace vellaro::fixtures;

namespace {

// Returns the exit status 2 so that callers can end with `return usage()`; status 1 is kept for
// exceptions caught in main.
int usage()
{
    std::fprintf(
        stderr,
        "usage: vellaro-fixtures sample DIR\n"
        "       vellaro-fixtures large DIR N [cp949|utf-8|euc-kr]\n"
        "       vellaro-fixtures national DIR SCALE [--seed N] [--provinces 11,47,...]\n"
        "         (SCALE up to 1.5; 1: about 39 million parcels, 0.25: about 10 million)\n");
    return 2;
}

void write_sample(const fs::path &dir)
{
    write_sample_folder(dir);
    std::printf("sample written to %s\n", path_to_utf8(dir).c_str());
}

// "national DIR SCALE [--seed N] [--provinces A,B]"; false on a usage error.
bool write_national(int argc, char **argv)
{
    fixtures::NationalOptions opt;
    std::size_t used = 0;
    // std::stod stops at the first character that is not part of the number, so `used` must equal
    // the whole length: "0.25" passes with 4 of 4, "0.25x" fails with 4 of 5. Text with no leading
    // number throws instead, and main then returns 1 rather than 2.
    opt.scale = std::stod(argv[3], &used);
    if (used != std::string(argv[3]).size())
        return false;
    // Options come in flag and value pairs after SCALE, hence the step of two. A flag without its
    // value, or an unknown one, returns false before anything is written. A repeated --seed
    // replaces the earlier one, while a repeated --provinces adds to the list.
    for (int i = 4; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            return false;
        if (flag == "--seed") {
            opt.seed = std::stoull(argv[i + 1]);
        } else if (flag == "--provinces") {
            std::istringstream list(argv[i + 1]);
            // "11,47" gives "11" and "47". The codes are not checked here; write_national_fixtures
            // throws for an unknown one.
            for (std::string code; std::getline(list, code, ',');)
                opt.provinces.push_back(code);
        } else {
            return false;
        }
    }
    const fs::path dir = path_from_utf8(argv[2]);
    std::uint64_t total = 0;
    // The call returns only after all files are written, so no line is printed if it throws
    // partway.
    for (const fixtures::NationalFile &f : fixtures::write_national_fixtures(dir, opt)) {
        std::printf("%s  %2zu 시군구  %10llu parcels\n", path_to_utf8(f.shp.filename()).c_str(),
                    f.sigungu, static_cast<unsigned long long>(f.parcels));
        total += f.parcels;
    }
    std::printf("%llu parcels written to %s\n", static_cast<unsigned long long>(total),
                path_to_utf8(dir).c_str());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Every mode needs DIR, so this check must come before argv[1] and argv[2] are read.
    if (argc < 3)
        return usage();
    try {
        const std::string mode = argv[1];
        const fs::path dir = path_from_utf8(argv[2]);
        if (mode == "sample" && argc == 3) {
            write_sample(dir);
            return 0;
        }
        // A known mode with the wrong number of arguments falls through to the final usage().
        if (mode == "large" && (argc == 4 || argc == 5)) {
            const std::size_t n = std::stoull(argv[3]);
            Encoding enc = Encoding::Cp949;
            if (argc == 5) {
                const auto parsed = parse_encoding(argv[4]);
                if (!parsed)
                    return usage();
                enc = *parsed;
            }
            // An existing directory is not an error here.
            fs::create_directories(dir);
            const fs::path shp = dir / ("parcels_" + std::to_string(n) + ".shp");
            write_large_fixture(shp, n, enc, enc != Encoding::Cp949);
            std::printf("%zu parcels written to %s\n", n, path_to_utf8(shp).c_str());
            return 0;
        }
        if (mode == "national" && argc >= 4)
            return write_national(argc, argv) ? 0 : usage();
        return usage();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vellaro-fixtures: %s\n", e.what());
        return 1;
    }
}
