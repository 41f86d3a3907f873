// Strict decoding and encoding of attribute text through ICU converters.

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

// `bytes` in UTF-16, or the offset of the first byte of the first sequence
// that is not valid text in `enc`. One pass over the input.
struct Utf16Text
{
    std::vector<UChar> text;
    std::optional<std::size_t> bad_offset;
};

Utf16Text to_utf16(std::string_view bytes, Encoding enc)
{
    UConverter *cnv = converter(enc);
    Utf16Text out;
    out.text.resize(bytes.size() + 1);
    std::vector<int32_t> offsets(out.text.size());
    const char *source = bytes.data();
    UChar *target = out.text.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, out.text.data() + out.text.size(), &source,
                   bytes.data() + bytes.size(), offsets.data(), true, &status);
    out.text.resize(static_cast<std::size_t>(target - out.text.data()));
    // A character that the Korean code pages do not hold may come before the
    // place where the converter stopped.
    if (enc != Encoding::Utf8) {
        for (std::size_t i = 0; i < out.text.size(); ++i) {
            if (has_unmapped_korean(&out.text[i], 1)) {
                out.bad_offset = static_cast<std::size_t>(offsets[i]);
                return out;
            }
        }
    }
    if (U_FAILURE(status)) {
        // The converter stopped just past the offending bytes, which it keeps.
        char invalid[32];
        int8_t invalid_length = sizeof invalid;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidChars(cnv, invalid, &invalid_length, &ignored);
        const auto consumed = static_cast<std::size_t>(source - bytes.data());
        const auto back = U_SUCCESS(ignored) ? static_cast<std::size_t>(invalid_length) : 0;
        out.bad_offset = consumed >= back ? consumed - back : 0;
    }
    return out;
}

std::string decode_error_text(Encoding enc, std::size_t offset)
{
    return "'" + std::string(encoding_label(enc)) + "' codec can't decode byte at position "
        + std::to_string(offset);
}

std::string utf16_to_utf8(const std::vector<UChar> &utf16)
{
    UConverter *u8 = converter(Encoding::Utf8);
    std::string out(utf16.size() * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t m = ucnv_fromUChars(u8, out.data(), static_cast<int32_t>(out.size()),
                                      utf16.data(), static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status))
        throw DecodeError("text could not be converted to UTF-8");
    out.resize(static_cast<std::size_t>(m));
    return out;
}

} // namespace

namespace {

// The names of each encoding: the window's label and the code page a .cpg gives.
struct EncodingNames
{
    Encoding encoding;
    std::string_view label;
    std::string_view cpg;
};
constexpr EncodingNames kEncodingNames[] = {
    {Encoding::Utf8, "utf-8", "UTF-8"},
    {Encoding::Cp949, "cp949", "CP949"},
    {Encoding::EucKr, "euc-kr", "EUC-KR"},
};

const EncodingNames &names_of(Encoding enc)
{
    for (const EncodingNames &n : kEncodingNames)
        if (n.encoding == enc)
            return n;
    return kEncodingNames[0];
}

} // namespace

std::string_view encoding_label(Encoding enc)
{
    return names_of(enc).label;
}

std::string_view cpg_name(Encoding enc)
{
    return names_of(enc).cpg;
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
    const Utf16Text utf16 = to_utf16(bytes, enc);
    if (utf16.bad_offset) {
        bad_byte = *utf16.bad_offset;
        return false;
    }
    out = utf16_to_utf8(utf16.text);
    return true;
}

std::optional<std::string> try_decode(std::string_view bytes, Encoding enc)
{
    if (is_ascii(bytes))
        return std::string(bytes);
    const Utf16Text utf16 = to_utf16(bytes, enc);
    if (utf16.bad_offset)
        return std::nullopt;
    return utf16_to_utf8(utf16.text);
}

std::string decode_strict(std::string_view bytes, Encoding enc)
{
    if (is_ascii(bytes))
        return std::string(bytes);
    const Utf16Text utf16 = to_utf16(bytes, enc);
    if (utf16.bad_offset)
        throw DecodeError(decode_error_text(enc, *utf16.bad_offset));
    return utf16_to_utf8(utf16.text);
}

bool is_valid_in(std::string_view bytes, Encoding enc)
{
    return is_ascii(bytes) || !to_utf16(bytes, enc).bad_offset;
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
