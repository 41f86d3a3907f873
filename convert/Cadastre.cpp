// The cadastral style pair: the land categories and the tags that go with them.
#include "Cadastre.h"

#include <algorithm>

namespace vellaro {

const std::vector<std::string> &land_category_codes()
{
    static const std::vector<std::string> codes
        = {"전", "답", "과", "목", "임", "광", "염", "대", "장", "학", "주", "창", "차", "도",
           "철", "제", "천", "구", "유", "양", "수", "공", "체", "원", "종", "사", "묘", "잡"};
    return codes;
}

std::optional<std::string> land_category_of(std::string_view lot)
{
    while (!lot.empty() && (lot.back() == ' ' || lot.back() == '\t'))
        lot.remove_suffix(1);
    // Every code is one Hangul syllable: three bytes of UTF-8.
    if (lot.size() < 3)
        return std::nullopt;
    const std::string_view last = lot.substr(lot.size() - 3);
    const std::vector<std::string> &codes = land_category_codes();
    if (std::find(codes.begin(), codes.end(), last) == codes.end())
        return std::nullopt;
    return std::string(last);
}

} // namespace vellaro
