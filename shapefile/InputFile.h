#pragma once
// A shapefile's files as the reader reaches them: on disk, or as members of
// a zip read in place through GDAL's /vsizip/, nothing unpacked.
//
// A member is named by the path of the zip joined with the member's path in
// it: "folder/LSMD_서울.zip/LSMD_CONT_LDREG_11650_202510.shp". Everywhere
// else it is a path like any other (its stem names the map, its folder is the
// zip's); only this room tells GDAL where it lies.

#include "Paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellaro {

// Whether `name` ends in ".zip" (".shp"), in any case.
bool has_zip_extension(std::string_view name);
bool has_shp_extension(std::string_view name);

// The zip a path lies in, with the member's path within it (UTF-8, '/').
struct ZipMember
{
    fs::path zip;
    std::string member;
};
// Some folder of `p` ends in ".zip" and is a file: the member it names.
std::optional<ZipMember> zip_member_of(const fs::path &p);

// The member paths (UTF-8) of `zip` that end in ".shp" in any case, in the
// zip's own order. Names are UTF-8 where the zip says so and otherwise
// UTF-8 or cp949, whichever every name of the zip reads as. Throws
// ShapefileError, in Korean, when `zip` is not a readable zip.
std::vector<std::string> zip_shapefiles(const fs::path &zip);

// The text GDAL opens `p` by: "/vsizip/{zip}/member" for a member, else the
// UTF-8 path.
std::string gdal_path(const fs::path &p);

// While it lives, GDAL on this thread reads the names of `p`'s zip in the
// zip's encoding (nothing changes for a file on disk). Every first look of
// GDAL into a zip must be made under one, so that its names stay the same.
class ZipNamesScope
{
public:
    explicit ZipNamesScope(const fs::path &p);
    ~ZipNamesScope();
    ZipNamesScope(const ZipNamesScope &) = delete;
    ZipNamesScope &operator=(const ZipNamesScope &) = delete;

private:
    bool set_ = false;
    std::optional<std::string> before_;
};

// Reading bytes of a file on disk or in a zip.
bool input_is_file(const fs::path &p);
std::optional<std::uintmax_t> input_file_size(const fs::path &p);

class InputFile
{
public:
    explicit InputFile(const fs::path &p); // not open() when it cannot be opened
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    bool open() const { return handle_ != nullptr; }
    // Up to `length` bytes from `offset`; fewer at the end of the file.
    std::string read(std::uint64_t offset, std::size_t length);

private:
    void *handle_ = nullptr; // VSILFILE
};

} // namespace vellaro
