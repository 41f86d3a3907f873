#pragma once
// The number forms written into files and log lines.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellaro {

// Fixed-point with exactly 7 decimals, correctly rounded; keeps "-0.0000000".
std::string format_coord(double v);
void append_coord(std::string &out, double v);
// The same into a caller's buffer of at least kCoordMaxChars; returns the end.
inline constexpr std::size_t kCoordMaxChars = 400; // 309 digits, sign, point, 7 decimals
char *write_coord(char *out, double v);

// Shortest decimal string that reads back as the same double. Zero and
// 1e-4 <= |v| < 1e16 are positional with at least one decimal ("127.0",
// "0.0001"); everything else in exponent form ("1e-05", "1.5e+16").
// Non-finite values: "nan", "inf", "-inf".
std::string format_shortest(double v);

// Bytes / 1024 with one decimal, correctly rounded ("1.0", "1024.0").
std::string format_kb(std::uint64_t bytes);

} // namespace vellaro
