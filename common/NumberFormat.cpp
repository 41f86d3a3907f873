// The number forms written into files and log lines.

#include "NumberFormat.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vellaro {

namespace {

// An unsigned 128-bit value as two halves: just what scaled_by_1e7 needs,
// in standard C++ (not every compiler has a 128-bit integer type).
struct U128
{
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;

    // a * b for b < 2^32.
    static U128 product(std::uint64_t a, std::uint32_t b)
    {
        const std::uint64_t low = (a & 0xFFFFFFFFu) * b; // < 2^64
        const std::uint64_t high = (a >> 32) * b; // < 2^64
        U128 r;
        r.lo = low + (high << 32);
        r.hi = (high >> 32) + (r.lo < low ? 1 : 0);
        return r;
    }
    bool bit(int k) const { return ((k < 64 ? lo >> k : hi >> (k - 64)) & 1u) != 0; }
    // True when any of the bits below bit k is set (0 < k < 128).
    bool any_below(int k) const
    {
        if (k <= 64)
            return (k == 64 ? lo : lo & ((std::uint64_t(1) << k) - 1)) != 0;
        return lo != 0 || (hi & ((std::uint64_t(1) << (k - 64)) - 1)) != 0;
    }
    // The value shifted right by s (0 < s < 128), cut to 64 bits.
    std::uint64_t shifted_right(int s) const
    {
        if (s >= 64)
            return hi >> (s - 64);
        return (lo >> s) | (hi << (64 - s));
    }
};

// |v| * 10^7 rounded half to even, from the exact binary value. Valid for
// finite |v| < 2^36 (the result stays below 2^64).
std::uint64_t scaled_by_1e7(double a)
{
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t frac = bits & ((std::uint64_t(1) << 52) - 1);
    const std::uint64_t mant = field ? (frac | (std::uint64_t(1) << 52)) : frac;
    const int e = (field ? field : 1) - 1075; // a = mant * 2^e
    const U128 p = U128::product(mant, 10000000u); // < 2^77
    if (e >= 0) // only for |v| >= 2^52, outside the valid range; kept exact all the same
        return p.lo << e;
    const int s = -e;
    if (s > 100)
        return 0; // below 2^-23: rounds to zero
    std::uint64_t n = p.shifted_right(s);
    // Round half to even: the first dropped bit, and whether any below it is set.
    if (p.bit(s - 1) && (p.any_below(s - 1) || (n & 1)))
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
