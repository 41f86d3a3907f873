// Strict decoding, table white space, output file names and the file-writing
// convention.

#include "Encoding.h"
#include "FileName.h"
#include "Paths.h"
#include "TextFile.h"
#include "Unicode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace vellaro;

namespace {

// A folder of this test process's own (the test also runs under Wine, without
// the test support library): another build's run of the same test never meets it.
std::filesystem::path own_scratch_dir(const std::string &name)
{
    std::random_device random;
    auto dir = std::filesystem::temp_directory_path()
        / ("vellaro_" + name + "_" + std::to_string(random()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string read_bytes(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Encoding, DecodesAndRejectsStrictly)
{
    struct Case
    {
        std::string bytes;
        Encoding enc;
        const char *expected; // nullptr: must fail
    };
    const Case cases[] = {
        {"plain ascii", Encoding::Utf8, "plain ascii"},
        {"\xEC\x84\x9C\xEC\x9A\xB8", Encoding::Utf8, "서울"},
        {"\xBC\xAD\xBF\xEF", Encoding::Utf8, nullptr}, // cp949 bytes are not UTF-8
        {"\xBC\xAD\xBF\xEF", Encoding::Cp949, "서울"},
        {"\xBC\xAD\xBF\xEF", Encoding::EucKr, "서울"},
        {"\xC6\x52", Encoding::Cp949, "힣"}, // UHC extension: cp949 only
        {"\xC6\x52", Encoding::EucKr, nullptr},
        {"\x81\x41", Encoding::Cp949, "갂"},
        {"\x81\x41", Encoding::EucKr, nullptr}, // not C1 control + 'A'
        {"\x80", Encoding::Cp949, nullptr},
        {"a\xFF", Encoding::Cp949, nullptr},
        {"\xC9\xA1", Encoding::Cp949, nullptr}, // user-defined area
        {"\xFE\xA1", Encoding::EucKr, nullptr},
        {"\xEC\x84", Encoding::Utf8, nullptr}, // truncated sequence
        {"\xB0", Encoding::Cp949, nullptr}, // lone lead byte
        {"\xEF\xBB\xBF"
         "a",
         Encoding::Utf8,
         "\xEF\xBB\xBF"
         "a"}, // a byte-order mark stays
        {std::string("\xFF\xFE"
                     "1\0"
                     "1\0",
                     6),
         Encoding::Utf8, nullptr}, // UTF-16 is neither
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        if (c.expected) {
            EXPECT_EQ(decode_strict(c.bytes, c.enc), c.expected);
            EXPECT_EQ(try_decode(c.bytes, c.enc), c.expected);
            EXPECT_TRUE(is_valid_in(c.bytes, c.enc));
            EXPECT_EQ(encode_strict(c.expected, c.enc), c.bytes);
        } else {
            EXPECT_THROW(decode_strict(c.bytes, c.enc), DecodeError);
            EXPECT_EQ(try_decode(c.bytes, c.enc), std::nullopt);
            EXPECT_FALSE(is_valid_in(c.bytes, c.enc));
        }
    }
    EXPECT_THROW(encode_strict("😀", Encoding::Cp949), DecodeError);
    EXPECT_EQ(parse_encoding("CP949"), Encoding::Cp949);
    EXPECT_EQ(parse_encoding("Auto"), std::nullopt);
}

TEST(Encoding, ErrorNamesTheFirstInvalidByte)
{
    struct Case
    {
        std::string bytes;
        Encoding enc;
        std::size_t position;
    };
    const Case cases[] = {
        {"\xFF", Encoding::Utf8, 0},
        {"ab\x80", Encoding::Utf8, 2},
        {"\xEC\x84\x9C\xFF\xFF", Encoding::Utf8, 3}, // after a valid character
        {"ab\xEC\x84", Encoding::Utf8, 2}, // a sequence cut off at the end
        {"a\xFF", Encoding::Cp949, 1},
        {"\xBC\xAD\x80", Encoding::Cp949, 2}, // a C1 control after valid text
        {"ab\xC9\xA1"
         "cd",
         Encoding::Cp949, 2}, // user-defined area
        {"\xBC\xAD\xC6\x52", Encoding::EucKr, 2}, // UHC extension, not euc-kr
        // Found by fuzzing: a C1 control before an invalid pair is the first fault.
        {"\xB0\xBF\x80\xAD\xBC", Encoding::Cp949, 2},
        {std::string("\xB0\xBF\xBC\xC1\0\0\x80\0\xAD\xBC", 10), Encoding::EucKr, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        try {
            decode_strict(c.bytes, c.enc);
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(encoding_label(c.enc))
                          + "' codec can't decode byte at position " + std::to_string(c.position));
        }
    }
}

TEST(FileName, SafeFileBaseStaysInItsFolder)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"서울특별시 중구_11140", "서울특별시 중구_11140"}, // blanks and Korean stay
        {".._escaped_11000", ".._escaped_11000"},
        {"../escaped_11000", ".._escaped_11000"},
        {"..\\escaped_11000", ".._escaped_11000"},
        {"/abs/path", "_abs_path"},
        {"C:x*y?z\"<a>|b", "C_x_y_z__a__b"},
        {std::string("a\0b\x01\x1F\x7F", 6), "a_b__\x7F"}, // DEL is allowed
        {"\t\n\r", "___"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"...", "___"},
        {".hidden", ".hidden"},
        {"a.b", "a.b"},
    };
    for (const Case &c : cases) {
        const std::string out = safe_file_base(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        // Whatever the name, it is one entry directly in the folder.
        const std::filesystem::path p = std::filesystem::path("out") / path_from_utf8(out);
        EXPECT_EQ(p.parent_path(), std::filesystem::path("out")) << c.in;
        EXPECT_EQ(p.lexically_normal().parent_path(), std::filesystem::path("out")) << c.in;
    }
}

TEST(Unicode, TableSpaceTrimming)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {" 11000 ", "11000"},
        {"\t11000\r\n", "11000"},
        {"\u00A011000\u3000", "11000"},
        {"\uFEFF11000", "\uFEFF11000"}, // U+FEFF is not white space
        {"서울 특별시 ", "서울 특별시"},
        {"   ", ""},
        {"", ""},
        {"\x1c"
         "a"
         "\x1f",
         "a"}, // information separators are bidi class B/S
    };
    for (const Case &c : cases)
        EXPECT_EQ(trim_table_space(c.in), c.out) << c.in;
}

TEST(TextFile, WritesUtf8WithPlatformLineEnds)
{
    const auto dir = own_scratch_dir("textfile");
    const auto file = dir / "out.txt";
    write_text_file(file, "가\nb\n");
    const std::string expected
        = std::string("가") + std::string(kLineEnd) + "b" + std::string(kLineEnd);
    EXPECT_EQ(read_bytes(file), expected);

    {
        TextFileWriter w(file); // replaces
        w.line("x");
        w.close();
    }
    EXPECT_EQ(read_bytes(file), "x" + std::string(kLineEnd));
    EXPECT_THROW(write_text_file(dir / "missing" / "f.txt", "x"), std::system_error);
    std::filesystem::remove_all(dir);
}
