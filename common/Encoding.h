#pragma once
// Strict text decoding and encoding for the attribute encodings we support.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellaro {

enum class Encoding { Utf8, Cp949, EucKr };

// "utf-8", "cp949", "euc-kr" (the labels the window shows).
std::string_view encoding_label(Encoding enc);
// "UTF-8", "CP949", "EUC-KR": the code page a shapefile's .cpg names.
std::string_view cpg_name(Encoding enc);
// Accepts the labels above (case-insensitive); nullopt for anything else.
std::optional<Encoding> parse_encoding(std::string_view label);

struct DecodeError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// True when every byte is below 0x80 (text that reads the same in every
// encoding we support).
bool is_ascii(std::string_view bytes);

// Decodes `bytes` into UTF-8. Any byte sequence that is not valid in `enc`
// throws DecodeError naming the encoding and the offset of the first byte of
// the first invalid sequence (found in the same single pass). ASCII input is
// returned as it is without touching the converter.
std::string decode_strict(std::string_view bytes, Encoding enc);
// The same decoding without an error text: none when `bytes` is not valid in `enc`.
std::optional<std::string> try_decode(std::string_view bytes, Encoding enc);
// The same decoding into `out`; when `bytes` is not valid in `enc`, false
// with the offset of the first invalid byte in `bad_byte`.
bool try_decode(std::string_view bytes, Encoding enc, std::string &out, std::size_t &bad_byte);
bool is_valid_in(std::string_view bytes, Encoding enc);

// Encodes UTF-8 text into `enc`; a character that `enc` cannot hold throws DecodeError.
std::string encode_strict(std::string_view utf8, Encoding enc);

} // namespace vellaro
