// A shapefile's files on disk or inside a zip, reached through GDAL's virtual files.

#include "InputFile.h"

#include "Encoding.h"
#include "FeatureTable.h"
#include "ShapefileMessages.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <cctype>
#include <fstream>
#include <map>
#include <mutex>

namespace vellaro {

namespace {

// These signatures are written as `le` returns them, low byte first: the bytes 50 4b 05 06 in the
// file ("PK" and two more) compare as 0x06054b50.
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::size_t kEndRecord = 22; // without its comment
constexpr std::size_t kEntryHeader = 46;
constexpr std::uint16_t kUtf8Flag = 1u << 11;
// What GDAL calls the option that names the encoding of names without kUtf8Flag.
constexpr const char *kZipEncodingOption = "CPL_ZIP_ENCODING";

// Reads a little-endian number by going from its last byte to its first, shifting the earlier ones
// up. `bytes` is at most 8, and the caller has checked that `at + bytes` lies within `d`, since
// nothing here does. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended
// over the higher bits.
std::uint64_t le(std::string_view d, std::size_t at, std::size_t bytes)
{
    std::uint64_t v = 0;
    for (std::size_t i = bytes; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(d[at + i]);
    return v;
}

std::string file_bytes(std::ifstream &in, std::uint64_t offset, std::size_t length)
{
    // A read that ran into the end of the file leaves the stream failed, and the next seek would
    // fail with it.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    std::string out(length, '\0');
    in.read(out.data(), static_cast<std::streamsize>(length));
    // A short or failed read gives a shorter string, so callers check the size before they pick
    // fields out of it.
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

// Where the central directory of a zip starts and how many entries it holds.
struct Directory
{
    std::uint64_t offset = 0, entries = 0;
};

std::optional<Directory> find_directory(std::ifstream &in, std::uint64_t size)
{
    // The end record closes the file, after a comment of at most 65535 bytes.
    const std::uint64_t tail_at = size > kEndRecord + 0xFFFF ? size - kEndRecord - 0xFFFF : 0;
    const std::string tail = file_bytes(in, tail_at, static_cast<std::size_t>(size - tail_at));
    // Goes backwards, so the record nearest the end wins. With a tail of 22 bytes `at` starts as 1
    // and the first position tested is 0; a shorter tail starts at 0 and skips the loop. A whole
    // record therefore fits behind each position tested.
    for (std::size_t at = tail.size() >= kEndRecord ? tail.size() - kEndRecord + 1 : 0; at-- > 0;) {
        if (le(tail, at, 4) != kEndOfDirectory)
            continue;
        Directory d {le(tail, at + 16, 4), le(tail, at + 10, 2)};
        // All bits set in either field means that the number did not fit and stands in the zip64
        // record instead.
        if (d.offset != 0xFFFFFFFF && d.entries != 0xFFFF)
            return d;
        // A zip64 file: the locator just before the end record points at its own end record.
        const std::uint64_t end_at = tail_at + at;
        if (end_at < 20)
            return std::nullopt;
        const std::string locator = file_bytes(in, end_at - 20, 20);
        if (locator.size() < 20 || le(locator, 0, 4) != kZip64Locator)
            return std::nullopt;
        // The locator's offset counts from the start of the file. 56 bytes reach just past the
        // last field wanted, the 8-byte offset at 48.
        const std::string end64 = file_bytes(in, le(locator, 8, 8), 56);
        if (end64.size() < 56 || le(end64, 0, 4) != kZip64End)
            return std::nullopt;
        return Directory {le(end64, 48, 8), le(end64, 32, 8)};
    }
    return std::nullopt;
}

// The encoding GDAL is to read the names of `zip` in: "UTF-8" when every name
// the zip does not mark as UTF-8 reads as UTF-8, else "CP949". None when it is
// no zip.
std::optional<std::string> read_name_encoding(const fs::path &zip)
{
    std::ifstream in(zip, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const auto size = static_cast<std::uint64_t>(in.tellg());
    const std::optional<Directory> dir = find_directory(in, size);
    // Also keeps `size - dir->offset` below from wrapping around. An empty zip passes, and with no
    // entries to test it counts as UTF-8.
    if (!dir || dir->offset >= size)
        return std::nullopt;
    const std::string entries
        = file_bytes(in, dir->offset, static_cast<std::size_t>(size - dir->offset));
    std::size_t at = 0;
    for (std::uint64_t e = 0; e < dir->entries; ++e) {
        if (at + kEntryHeader > entries.size() || le(entries, at, 4) != kDirectoryEntry)
            return std::nullopt;
        const auto flags = static_cast<std::uint16_t>(le(entries, at + 8, 2));
        const std::size_t name_length = le(entries, at + 28, 2);
        // The extra field and the entry's comment follow the name. They are only skipped; a length
        // that runs past the end is caught by the next entry's check.
        const std::size_t extra = le(entries, at + 30, 2) + le(entries, at + 32, 2);
        if (at + kEntryHeader + name_length > entries.size())
            return std::nullopt;
        const std::string_view name(entries.data() + at + kEntryHeader, name_length);
        // One unmarked name that is not UTF-8 settles it for the whole zip, as GDAL takes a single
        // encoding for all unmarked names. Plain ASCII names pass as UTF-8.
        if (!(flags & kUtf8Flag) && !is_valid_in(name, Encoding::Utf8))
            return std::string("CP949");
        at += kEntryHeader + name_length + extra;
    }
    return std::string("UTF-8");
}

// Each zip's encoding is settled once (again when the file changes).
std::optional<std::string> name_encoding(const fs::path &zip)
{
    // `size` and `time` tell whether the file is still the one read. An empty `encoding` is kept
    // too, so an unreadable zip is not read again until it changes.
    struct Known
    {
        std::uintmax_t size;
        fs::file_time_type time;
        std::optional<std::string> encoding;
    };
    static std::mutex mutex;
    static std::map<fs::path, Known> known;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(zip, ec);
    const fs::file_time_type time = ec ? fs::file_time_type {} : fs::last_write_time(zip, ec);
    {
        const std::lock_guard lock(mutex);
        if (const auto it = known.find(zip);
            it != known.end() && it->second.size == size && it->second.time == time)
            return it->second.encoding;
    }
    // Read without the lock, so that a slow zip does not hold up other threads. Two threads may
    // both read the same zip; the later one simply overwrites the entry.
    std::optional<std::string> encoding = read_name_encoding(zip);
    const std::lock_guard lock(mutex);
    // The size and time were taken before reading, so a file that changed meanwhile no longer
    // matches and is read again next time.
    known[zip] = Known {size, time, encoding};
    return encoding;
}

// `ext` must be given in lower case, as only the characters of `name` are lowered.
bool ends_with_any_case(std::string_view name, std::string_view ext)
{
    if (name.size() < ext.size())
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[name.size() - ext.size() + i]);
        if (std::tolower(c) != ext[i])
            return false;
    }
    return true;
}

bool is_hidden_member(std::string_view member)
{
    // What a Mac adds to a zip it makes: "__MACOSX/…" and "._name" side files.
    const std::size_t slash = member.rfind('/');
    const std::string_view base
        = slash == std::string_view::npos ? member : member.substr(slash + 1);
    return member.rfind("__MACOSX/", 0) == 0 || base.rfind("._", 0) == 0;
}

// The braces mark where the zip's own path ends and the member's begins.
std::string gdal_zip_root(const fs::path &zip)
{
    return "/vsizip/{" + path_to_utf8(zip) + "}";
}

} // namespace

bool has_zip_extension(std::string_view name)
{
    return ends_with_any_case(name, ".zip");
}

bool has_shp_extension(std::string_view name)
{
    return ends_with_any_case(name, ".shp");
}

// Climbs from the parent of `p`, so a zip's own path is no member of itself, and the innermost zip
// wins. For "d/a.zip/s/b.shp" it tries "d/a.zip/s", then "d/a.zip", and gives the member
// "s/b.shp".
std::optional<ZipMember> zip_member_of(const fs::path &p)
{
    std::error_code ec;
    for (fs::path at = p.parent_path(); !at.empty() && at != at.parent_path();
         at = at.parent_path()) {
        // The name is tested first, so the disk is asked only about folders that end in ".zip". A
        // real folder of such a name is passed over.
        if (!has_zip_extension(path_to_utf8(at.filename())) || !fs::is_regular_file(at, ec))
            continue;
        return ZipMember {at, path_to_utf8(p.lexically_relative(at).generic_string())};
    }
    return std::nullopt;
}

std::vector<std::string> zip_shapefiles(const fs::path &zip)
{
    if (!name_encoding(zip))
        shapefile_messages::fail(
            zip,
            shapefile_messages::named(zip)
                + "은(는) 읽을 수 있는 zip 파일이 아닙니다. 파일이 손상되었거나 "
                  "다 받지 못했습니다. 다시 받아 보세요.");
    // The scope looks for a zip among the parents of its path, so it needs some member's name; "x"
    // need not exist.
    const ZipNamesScope scope(zip / "x");
    char **names = VSIReadDirRecursive(gdal_zip_root(zip).c_str());
    std::vector<std::string> out;
    for (int i = 0; names && names[i]; ++i) {
        const std::string name = names[i];
        if (has_shp_extension(name) && !is_hidden_member(name))
            out.push_back(name);
    }
    CSLDestroy(names);
    return out;
}

std::string gdal_path(const fs::path &p)
{
    if (const std::optional<ZipMember> m = zip_member_of(p))
        return gdal_zip_root(m->zip) + "/" + m->member;
    return path_to_utf8(p);
}

ZipNamesScope::ZipNamesScope(const fs::path &p)
{
    const std::optional<ZipMember> m = zip_member_of(p);
    if (!m)
        return;
    const std::optional<std::string> encoding = name_encoding(m->zip);
    if (!encoding)
        return;
    // Copied into a string, as setting the option below may free the text this points to.
    if (const char *before = CPLGetThreadLocalConfigOption(kZipEncodingOption, nullptr))
        before_ = before;
    CPLSetThreadLocalConfigOption(kZipEncodingOption, encoding->c_str());
    set_ = true;
}

// Puts back the value found before, or unsets the option if there was none. Nested scopes must
// therefore end in reverse order, on the thread that made them.
ZipNamesScope::~ZipNamesScope()
{
    if (set_)
        CPLSetThreadLocalConfigOption(kZipEncodingOption, before_ ? before_->c_str() : nullptr);
}

bool input_is_file(const fs::path &p)
{
    const ZipNamesScope scope(p);
    VSIStatBufL st;
    return VSIStatL(gdal_path(p).c_str(), &st) == 0 && VSI_ISREG(st.st_mode);
}

// None for a folder or a missing file, which keeps them apart from an empty file's 0.
std::optional<std::uintmax_t> input_file_size(const fs::path &p)
{
    const ZipNamesScope scope(p);
    VSIStatBufL st;
    if (VSIStatL(gdal_path(p).c_str(), &st) != 0 || !VSI_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uintmax_t>(st.st_size);
}

InputFile::InputFile(const fs::path &p)
{
    // Needed only while GDAL looks the name up; the handle outlives the scope.
    const ZipNamesScope scope(p);
    handle_ = VSIFOpenL(gdal_path(p).c_str(), "rb");
}

InputFile::~InputFile()
{
    if (handle_)
        VSIFCloseL(static_cast<VSILFILE *>(handle_));
}

// An unopened file, a failed seek and an offset at the end all give an empty string, so callers
// cannot tell them apart by the result.
std::string InputFile::read(std::uint64_t offset, std::size_t length)
{
    if (!handle_)
        return {};
    auto *f = static_cast<VSILFILE *>(handle_);
    if (VSIFSeekL(f, static_cast<vsi_l_offset>(offset), SEEK_SET) != 0)
        return {};
    std::string out(length, '\0');
    // With items of 1 byte the count returned is the number of bytes read, which cuts off the
    // unused zeros.
    out.resize(VSIFReadL(out.data(), 1, length, f));
    return out;
}

} // namespace vellaro
