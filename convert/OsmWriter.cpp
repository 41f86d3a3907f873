// OpenStreetMap XML export of a table's parts.
#include "OsmWriter.h"

#include "Cadastre.h"

#include "NumberFormat.h"
#include "TextFile.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vellaro {

namespace {

// Appended to the start tag of every node and way.
constexpr std::string_view kCommon
    = R"( version="1" timestamp="2025-01-01T00:00:00Z" uid="1" user="k207" changeset="1")";

void append_escaped(std::string &out, char c)
{
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        out += "&quot;";
        break;
    case '\'':
        out += "&apos;";
        break;
    default:
        out += c;
    }
}

char *put(char *p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Lines 4 and 9 (`open` true: the start tag of a centre node).
void append_node(std::string &out, std::int64_t id, double lat, double lon, bool open)
{
    char line[2 * kCoordMaxChars + 160];
    char *p = put(line, "  <node id=\"");
    p = std::to_chars(p, p + 24, id).ptr;
    p = put(p, "\" lat=\"");
    p = write_coord(p, lat);
    p = put(p, "\" lon=\"");
    p = write_coord(p, lon);
    *p++ = '"';
    p = put(p, kCommon);
    p = put(p, open ? std::string_view(">\n") : std::string_view("/>\n"));
    out.append(line, p);
}

// Line 5.
void append_way_start(std::string &out, std::int64_t id)
{
    char line[160];
    char *p = put(line, "  <way id=\"");
    p = std::to_chars(p, p + 24, id).ptr;
    *p++ = '"';
    p = put(p, kCommon);
    p = put(p, ">\n");
    out.append(line, p);
}

// Line 6.
void append_node_ref(std::string &out, std::int64_t id)
{
    char line[64];
    char *p = put(line, "    <nd ref=\"");
    p = std::to_chars(p, p + 24, id).ptr;
    p = put(p, "\"/>\n");
    out.append(line, p);
}
// Writes the parts of one table as OSM XML, handing each on to `also` when given.
class OsmFileWriter : public PartSink
{
public:
    OsmFileWriter(const fs::path &path, const TagPair &line_style, const TagPair &point_style,
                  PartSink *also, const RowHook &between_rows)
        : out_(path)
        , also_(also)
        , between_rows_(between_rows)
    {
        way_tag_ = "    <tag k=\"" + line_style.key + "\" v=\"" + line_style.value + "\"/>\n";
        way_tag_ += "  </way>\n";
        point_tag_ = "    <tag k=\"" + point_style.key + "\" v=\"" + point_style.value + "\"/>\n";
        land_category_ = carries_land_category(point_style);
    }

    std::size_t run(const FeatureTable &table, const std::string &sel_name, const GeosContext &ctx,
                    unsigned threads)
    {
        out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<osm version=\"0.6\" generator=\"K207_UI\">\n");
        write_bounds(table);
        rows_total_ = table.row_count();
        call_row_hook(between_rows_, 0, rows_total_);
        walk_parts(table, sel_name, ctx, *this, {}, threads);
        buf_ += "</osm>\n";
        out_.write(buf_);
        buf_.clear();
        return count_;
    }

    void close() { out_.close(); }

    void ring(const double *xy, std::size_t n) override
    {
        // Ring nodes, then the way referring to them. The ids are consecutive,
        // so the range [first, first + n) is all the way needs.
        const std::int64_t first = nid_;
        for (std::size_t i = 0; i < n; ++i)
            append_node(buf_, nid_++, xy[2 * i + 1], xy[2 * i], false);
        append_way_start(buf_, wid_);
        for (std::int64_t id = first; id < first + static_cast<std::int64_t>(n); ++id)
            append_node_ref(buf_, id);
        buf_ += way_tag_;
        ++wid_;
        ++count_;
        if (also_)
            also_->ring(xy, n);
    }

    void label(double x, double y, const std::string &name) override
    {
        append_node(buf_, nid_, y, x, true);
        buf_ += point_tag_;
        if (!name.empty()) {
            buf_ += "    <tag k=\"name\" v=\"";
            for (const char c : name)
                append_escaped(buf_, c);
            buf_ += "\"/>\n";
            if (land_category_) {
                if (const std::optional<std::string> code = land_category_of(name))
                    buf_ += "    <tag k=\"" + std::string(kLandCategoryKey) + "\" v=\"" + *code
                        + "\"/>\n";
            }
        }
        buf_ += "  </node>\n";
        ++nid_;
        if (also_)
            also_->label(x, y, name);
    }

    void row_done() override
    {
        if (buf_.size() >= (1u << 16)) {
            out_.write(buf_);
            buf_.clear();
        }
        if (also_)
            also_->row_done();
        call_row_hook(between_rows_, ++rows_done_, rows_total_);
    }

private:
    void write_bounds(const FeatureTable &table)
    {
        // Total bounds of every geometry, rows the walk skips included. A
        // table without any geometry gets a zero box so the file stays
        // well-formed for readers that expect the element.
        const Bounds b = table.total_bounds().value_or(Bounds {});
        std::string line = "  <bounds minlat=\"" + format_shortest(b.miny);
        line += "\" minlon=\"" + format_shortest(b.minx);
        line += "\" maxlat=\"" + format_shortest(b.maxy);
        line += "\" maxlon=\"" + format_shortest(b.maxx);
        line += "\"/>\n";
        out_.write(line);
    }

    TextFileWriter out_;
    PartSink *also_;
    const RowHook &between_rows_;
    std::size_t rows_done_ = 0;
    std::size_t rows_total_ = 0;
    std::string way_tag_; // lines 7 and 8
    std::string point_tag_; // line 10
    bool land_category_ = false; // the lot's land category follows its name
    std::string buf_; // lines produced but not yet handed to the file
    std::int64_t nid_ = kFirstOsmNodeId;
    std::int64_t wid_ = kFirstOsmWayId;
    std::size_t count_ = 0;
};

} // namespace

std::optional<std::string> sanitize_text(const Value &s)
{
    const std::optional<std::string> name = clean_name(view_of(s));
    if (!name)
        return std::nullopt;
    std::string escaped;
    for (const char c : *name)
        append_escaped(escaped, c);
    return escaped;
}

std::size_t write_osm(const FeatureTable &table, const fs::path &osm_path,
                      const OsmOptions &options, const LogFn &log, const GeosContext &geos)
{
    OsmFileWriter writer(osm_path, options.line_style, options.point_style, options.also,
                         options.between_rows);
    const std::size_t count = writer.run(table, options.name_column, geos, options.threads);
    writer.close(); // the file is complete only when closed
    log("   📝 OSM 완료: " + std::to_string(count) + "개", LogTag::Info);
    return count;
}

} // namespace vellaro
