#include "NumberFormat.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vellaro {

namespace {

// |v| * 10^7 rounded half to even, from the exact binary value. Valid for
// finite |v| < 2^36 (the result stays below 2^64).
std::uint64_t scaled_by_1e7(double a)
{
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t frac = bits & ((std::uint64_t(1) << 52) - 1);
    const std::uint64_t mant = field ? (frac | (std::uint64_t(1) << 52)) : frac;
    const int e = (field ? field : 1) - 1075; // a = mant * 2^e
    const unsigned __int128 p = static_cast<unsigned __int128>(mant) * 10000000u; // < 2^77
    if (e >= 0)
        return static_cast<std::uint64_t>(p << e);
    const int s = -e;
    if (s > 100)
        return 0; // below 2^-23: rounds to zero
    const unsigned __int128 q = p >> s;
    const unsigned __int128 rem = p - (q << s);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
    std::uint64_t n = static_cast<std::uint64_t>(q);
    if (rem > half || (rem == half && (n & 1)))
        ++n;
    return n;
}

} // namespace

char *write_coord(char *out, double v)
{
    const double a = std::fabs(v);
    if (!(a < 68719476736.0)) // 2^36; also NaN and infinities
        return std::to_chars(out, out + kCoordMaxChars, v, std::chars_format::fixed, 7).ptr;
    const std::uint64_t n = scaled_by_1e7(a);
    char *p = out;
    if (std::signbit(v))
        *p++ = '-';
    p = std::to_chars(p, p + 24, n / 10000000u).ptr;
    *p++ = '.';
    std::uint64_t f = n % 10000000u;
    for (int i = 6; i >= 0; --i) {
        p[i] = static_cast<char>('0' + f % 10);
        f /= 10;
    }
    return p + 7;
}

void append_coord(std::string &out, double v)
{
    char buf[kCoordMaxChars];
    out.append(buf, write_coord(buf, v));
}

std::string format_coord(double v)
{
    std::string s;
    append_coord(s, v);
    return s;
}

std::string format_shortest(double v)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form: d[.ddd]e±X
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool neg = sci[0] == '-';
    if (neg)
        sci.erase(0, 1);
    const std::size_t epos = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < epos; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    const int exp = std::atoi(sci.c_str() + epos + 1);

    std::string out = neg ? "-" : "";
    const double a = std::fabs(v);
    if (a == 0.0 || (a >= 1e-4 && a < 1e16)) {
        const int point = exp + 1; // digits before the decimal point
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            out += digits;
            out.append(static_cast<std::size_t>(point) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(point));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(point));
        }
        return out;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    const int ae = std::abs(exp);
    if (ae < 10)
        out += '0';
    out += std::to_string(ae);
    return out;
}

std::string format_kb(std::uint64_t bytes)
{
    char buf[64];
    const double kb = static_cast<double>(bytes) / 1024.0;
    auto res = std::to_chars(buf, buf + sizeof buf, kb, std::chars_format::fixed, 1);
    return std::string(buf, res.ptr);
}

} // namespace vellaro
