// The map reader on arbitrary bytes: it reads back maps of any writer (the
// built-in one's and Osmosis's), so a broken file must end as its own
// refusal. Properties: the header is refused only with MapReadError, and one
// it takes is consistent with the file; every tile either decodes or is
// reported as a fault with a description; what a tile gives stays within the
// tile's own arrays and tag tables; one tile read alone gives what the walk
// over all tiles gave; reading without coordinates finds the same faults.

#include "FuzzCheck.h"
#include "MapFormat.h"
#include "MapReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

using namespace vellaro::mapwriter;

namespace {

void check_tile(const MapHeader &h, const ReadTile &t, bool coordinates)
{
    FUZZ_CHECK(t.subfile < h.subfiles.size());
    for (const ReadPoi &p : t.pois) {
        FUZZ_CHECK(p.tags.size() <= 15);
        for (const std::uint16_t id : p.tags)
            FUZZ_CHECK(id < h.poi_tags.size());
    }
    FUZZ_CHECK(t.block_ring.size() >= 1);
    for (const ReadWay &w : t.ways) {
        for (const std::uint16_t id : w.tags)
            FUZZ_CHECK(id < h.way_tags.size());
        FUZZ_CHECK(w.blocks >= 1);
        FUZZ_CHECK(std::size_t {w.first_block} + w.blocks < t.block_ring.size());
        const auto [first, last] = t.rings_of(w);
        FUZZ_CHECK(first <= last && last <= t.rings.size());
    }
    for (const ReadRing &r : t.rings) {
        FUZZ_CHECK(r.nodes >= 2);
        if (coordinates)
            FUZZ_CHECK(2 * (std::size_t {r.first} + r.nodes) <= t.coords.size());
    }
}

struct Seen
{
    std::size_t subfile;
    int x, y;
    std::size_t pois, ways;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    std::optional<MapReader> reader;
    try {
        reader.emplace(std::move(bytes));
    } catch (const MapReadError &e) {
        FUZZ_CHECK(e.what()[0] != '\0');
        return 0;
    }
    const MapHeader &h = reader->header();
    FUZZ_CHECK(h.file_size == size);
    FUZZ_CHECK(!h.subfiles.empty());
    for (const SubFileInfo &s : h.subfiles)
        FUZZ_CHECK(s.start + s.size <= size && s.index_start <= s.start + s.size);

    std::vector<Seen> seen;
    const std::vector<TileFault> faults = reader->read_tiles([&](const ReadTile &t) {
        check_tile(h, t, true);
        seen.push_back({t.subfile, t.x, t.y, t.pois.size(), t.ways.size()});
    });
    for (const TileFault &f : faults) {
        FUZZ_CHECK(f.subfile < h.subfiles.size());
        FUZZ_CHECK(!describe(f).empty());
    }
    ReadTile alone;
    for (const Seen &s : seen) {
        FUZZ_CHECK(!reader->read_tile(s.subfile, s.x, s.y, alone));
        FUZZ_CHECK(alone.pois.size() == s.pois && alone.ways.size() == s.ways);
        FUZZ_CHECK(reader->tile_has_data(s.subfile, s.x, s.y));
    }
    const std::vector<TileFault> again
        = reader->read_tiles([&](const ReadTile &t) { check_tile(h, t, false); }, false);
    FUZZ_CHECK(again.size() == faults.size());
    return 0;
}
