// A small program for the platform tests: reports how it was started.
// Writes "cwd=<current folder>", then "env NAME=<value>" for every name listed
// (comma-separated) in PROBE_ENV that is set, then "arg=<argument>" for every
// argument, each on its own line, as UTF-8. With PROBE_OUT set, the lines go
// to that file (appended) instead of standard output. With PROBE_MAP set, it
// also writes a small complete map file (header only, 2048 bytes) to the
// "file=" argument that follows "--mapfile-writer", as a map writer would.
// With PROBE_HANG set it then waits until it is killed. Exits with the number
// in PROBE_EXIT, or 0.

#include "Console.h"
#include "Environment.h"
#include "MapFormat.h"
#include "PathText.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vellaro;

// The magic, the header size, the format version and the file size (big-endian),
// then zeros up to `size` bytes.
void write_map(const std::string &path, std::uint64_t size)
{
    namespace format = vellaro::mapwriter::format;
    std::string bytes(format::kMagic);
    const auto put = [&](std::uint64_t v, int width) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    put(0, 4); // header size
    put(format::kWrittenVersion, 4);
    put(size, 8);
    bytes.resize(size, '\0');
    if (std::FILE *f = open_file(path_from_utf8(path), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void write_map_if_asked(const std::vector<std::string> &args)
{
    if (!environment_value("PROBE_MAP"))
        return;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--mapfile-writer" && args[i + 1].starts_with("file="))
            write_map(args[i + 1].substr(5), 2048);
}

} // namespace

int main(int argc, char **argv)
{
    std::string report = "cwd=" + path_to_utf8(fs::current_path()) + "\n";
    const std::string names = environment_value("PROBE_ENV").value_or("");
    for (std::size_t start = 0; start < names.size();) {
        std::size_t comma = names.find(',', start);
        if (comma == std::string::npos)
            comma = names.size();
        const std::string name = names.substr(start, comma - start);
        if (const auto value = environment_value(name))
            report += "env " + name + "=" + *value + "\n";
        start = comma + 1;
    }
    const std::vector<std::string> args = utf8_arguments(argc, argv);
    for (const std::string &a : args)
        report += "arg=" + a + "\n";

    std::FILE *out = stdout;
    if (const auto file = environment_value("PROBE_OUT"))
        out = open_file(path_from_utf8(*file), "ab");
    if (!out)
        return 99;
    std::fwrite(report.data(), 1, report.size(), out);
    std::fflush(out);
    if (out != stdout)
        std::fclose(out);
    write_map_if_asked(args);
    while (environment_value("PROBE_HANG"))
        std::this_thread::sleep_for(std::chrono::seconds(1));
    return std::atoi(environment_value("PROBE_EXIT").value_or("0").c_str());
}
