#include "NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vellaro {

void append_coord(std::string &out, double v)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 7);
    out.append(buf, res.ptr);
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
