#pragma once
// The cadastral style pair: its tags, and the land category (지목) a lot
// value ends in, which its lot points carry as a tag of their own.

#include "TagPair.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro {

// The outline and point tags of the style "지적도 전용".
inline const TagPair kParcelStyle {"cadastre", "parcel"};
inline const TagPair kLotStyle {"cadastre", "lot"};

// The key of the tag that carries a lot's land category ("jimok=대").
inline constexpr std::string_view kLandCategoryKey = "jimok";

// The 28 land categories by their one-letter codes (전, 답, 과, … 잡), in
// the order the cadastral law lists them.
const std::vector<std::string> &land_category_codes();

// The land category a lot value ends in ("123-4대" → "대", "산 12 임" →
// "임"), or none when its last letter (white space aside) is no category.
std::optional<std::string> land_category_of(std::string_view lot);

// True when label points of `point_style` carry their land category.
inline bool carries_land_category(const TagPair &point_style)
{
    return point_style == kLotStyle;
}

} // namespace vellaro
