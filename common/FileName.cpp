// Output file names made from data or from the region table.

#include "FileName.h"

#include <algorithm>

namespace vellaro {

namespace {

bool unsafe_in_file_name(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || ch == '/' || ch == '\\' || ch == ':' || ch == '*' || ch == '?' || ch == '"'
        || ch == '<' || ch == '>' || ch == '|';
}

} // namespace

std::string safe_file_base(std::string_view name)
{
    if (std::all_of(name.begin(), name.end(), [](char ch) { return ch == '.'; }))
        return std::string(std::max<std::size_t>(name.size(), 1), '_');
    std::string out(name);
    std::replace_if(out.begin(), out.end(), unsafe_in_file_name, '_');
    return out;
}

} // namespace vellaro
