// The number forms written into files and log lines: coordinates, shortest
// round-trip decimals and kilobytes.

#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace vellaro;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberForms, Coordinates)
{
    const std::vector<std::pair<double, const char *>> cases = {
        {37.5, "37.5000000"},
        {127.0, "127.0000000"},
        {0.0, "0.0000000"},
        {-0.0, "-0.0000000"},
        {-1e-9, "-0.0000000"},
        {-0.00000004, "-0.0000000"},
        {-0.00000006, "-0.0000001"},
        {126.97796919, "126.9779692"},
        {37.123456749999, "37.1234567"},
        {0.00390625, "0.0039062"}, // exact tie: to even
        {0.01171875, "0.0117188"}, // exact tie: to even
        {-127.12345675, "-127.1234568"},
        {200000.0, "200000.0000000"},
        {68719476736.5, "68719476736.5000000"},
        {1e20, "100000000000000000000.0000000"},
    };
    for (const auto &[v, text] : cases)
        EXPECT_EQ(format_coord(v), text) << v;

    std::string s = "x=";
    append_coord(s, 1.5);
    EXPECT_EQ(s, "x=1.5000000");
    // Correct rounding over many values against the C library's own.
    for (int i = -20000; i <= 20000; ++i) {
        const double v = i * 0.0123456789123 + i / 3.0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.7f", v);
        ASSERT_EQ(format_coord(v), buf) << v;
    }
    // Very large values keep all their digits.
    EXPECT_EQ(format_coord(-1e300).size(), 1u + 301u + 8u);
}

TEST(NumberForms, Shortest)
{
    const std::vector<std::pair<double, const char *>> cases = {
        {127.0, "127.0"},
        {37.5, "37.5"},
        {0.0001, "0.0001"},
        {0.00011, "0.00011"},
        {1e-05, "1e-05"},
        {1.5e-05, "1.5e-05"},
        {1.5e16, "1.5e+16"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-126.123, "-126.123"},
        {1e100, "1e+100"},
        {-2.5e-300, "-2.5e-300"},
        {123456789.0, "123456789.0"},
        {kNaN, "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto &[v, text] : cases)
        EXPECT_EQ(format_shortest(v), text) << v;
}

TEST(NumberForms, Kilobytes)
{
    const std::vector<std::pair<std::uint64_t, const char *>> cases = {
        {0, "0.0"},          {1024, "1.0"}, {1025, "1.0"},
        {1100, "1.1"},       {256, "0.2"}, // exactly 0.25: to even
        {1048576, "1024.0"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(format_kb(bytes), text) << bytes;
}

} // namespace
