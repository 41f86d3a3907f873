#include "Encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace vellaro {

namespace {

const char *icu_name(Encoding enc)
{
    switch (enc) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Cp949:
        return "windows-949-2000"; // Windows code page 949 (Unified Hangul Code)
    case Encoding::EucKr:
        return "EUC-KR";
    }
    return "UTF-8";
}

// ICU's Korean converters give single bytes 0x80..0x9F and 0xFF as C1
// controls and the user-defined area as private-use characters; neither is
// valid text in those code pages, so both count as undecodable here.
bool has_unmapped_korean(const UChar *text, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const UChar c = text[i];
        if ((c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF))
            return true;
    }
    return false;
}

struct ConverterCloser
{
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// One converter per thread and encoding; ICU converters are not thread-safe.
UConverter *converter(Encoding enc)
{
    thread_local ConverterPtr cache[3];
    ConverterPtr &slot = cache[static_cast<int>(enc)];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(ucnv_open(icu_name(enc), &status));
        if (U_FAILURE(status) || !slot)
            throw DecodeError(std::string("text converter unavailable: ") + icu_name(enc));
        status = U_ZERO_ERROR;
        ucnv_setToUCallBack(slot.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                            &status);
        status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(slot.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
    }
    ucnv_reset(slot.get());
    return slot.get();
}

// The offset of the first byte that is not valid in `enc`.
std::size_t first_invalid_byte(std::string_view bytes, Encoding enc)
{
    UConverter *cnv = converter(enc);
    std::vector<UChar> out(bytes.size() + 1);
    std::size_t offset = 0;
    for (; offset < bytes.size(); ++offset) {
        ucnv_reset(cnv);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                        bytes.data(), static_cast<int32_t>(offset + 1), &status);
        if (U_FAILURE(status) && status != U_TRUNCATED_CHAR_FOUND)
            break;
        if (U_SUCCESS(status) && enc != Encoding::Utf8 && has_unmapped_korean(out.data(), n))
            break;
    }
    return offset;
}

std::string decode_error_text(std::size_t offset, Encoding enc)
{
    return "'" + std::string(encoding_label(enc)) + "' codec can't decode byte at position "
        + std::to_string(offset);
}

} // namespace

std::string_view encoding_label(Encoding enc)
{
    switch (enc) {
    case Encoding::Utf8:
        return "utf-8";
    case Encoding::Cp949:
        return "cp949";
    case Encoding::EucKr:
        return "euc-kr";
    }
    return "utf-8";
}

std::optional<Encoding> parse_encoding(std::string_view label)
{
    std::string s(label);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s == "utf-8" || s == "utf8")
        return Encoding::Utf8;
    if (s == "cp949")
        return Encoding::Cp949;
    if (s == "euc-kr" || s == "euckr")
        return Encoding::EucKr;
    return std::nullopt;
}

bool is_ascii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool try_decode(std::string_view bytes, Encoding enc, std::string &out, std::size_t &bad_byte)
{
    if (is_ascii(bytes)) {
        out.assign(bytes);
        return true;
    }
    UConverter *cnv = converter(enc);
    std::vector<UChar> utf16(bytes.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(cnv, utf16.data(), static_cast<int32_t>(utf16.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) || (enc != Encoding::Utf8 && has_unmapped_korean(utf16.data(), n))) {
        bad_byte = first_invalid_byte(bytes, enc);
        return false;
    }
    // UTF-16 -> UTF-8 through the UTF-8 converter.
    UConverter *u8 = converter(Encoding::Utf8);
    out.assign(static_cast<std::size_t>(n) * 3 + 1, '\0');
    status = U_ZERO_ERROR;
    const int32_t m = ucnv_fromUChars(u8, out.data(), static_cast<int32_t>(out.size()),
                                      utf16.data(), n, &status);
    if (U_FAILURE(status)) {
        bad_byte = first_invalid_byte(bytes, enc);
        return false;
    }
    out.resize(static_cast<std::size_t>(m));
    return true;
}

std::string decode_strict(std::string_view bytes, Encoding enc)
{
    std::string out;
    std::size_t bad_byte = 0;
    if (!try_decode(bytes, enc, out, bad_byte))
        throw DecodeError(decode_error_text(bad_byte, enc));
    return out;
}

bool is_valid_in(std::string_view bytes, Encoding enc)
{
    try {
        decode_strict(bytes, enc);
        return true;
    } catch (const DecodeError &) {
        return false;
    }
}

std::string encode_strict(std::string_view utf8, Encoding enc)
{
    if (is_ascii(utf8))
        return std::string(utf8);
    UConverter *u8 = converter(Encoding::Utf8);
    std::vector<UChar> utf16(utf8.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(u8, utf16.data(), static_cast<int32_t>(utf16.size()),
                                    utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        throw DecodeError("text is not valid UTF-8");
    if (enc != Encoding::Utf8 && has_unmapped_korean(utf16.data(), n))
        throw DecodeError("'" + std::string(encoding_label(enc))
                          + "' codec can't encode a character of the text");
    UConverter *cnv = converter(enc);
    std::string out(static_cast<std::size_t>(n) * 4 + 1, '\0');
    status = U_ZERO_ERROR;
    const int32_t m = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                      utf16.data(), n, &status);
    if (U_FAILURE(status))
        throw DecodeError("'" + std::string(encoding_label(enc))
                          + "' codec can't encode a character of the text");
    out.resize(static_cast<std::size_t>(m));
    return out;
}

} // namespace vellaro
