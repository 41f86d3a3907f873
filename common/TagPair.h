#pragma once
// An OSM tag as the styles and the tag mapping name it.

#include <string>

namespace vellaro {

// An OSM tag: key and value, plain ASCII words such as ("highway", "path").
struct TagPair
{
    std::string key;
    std::string value;
    friend bool operator==(const TagPair &, const TagPair &) = default;
};

} // namespace vellaro
