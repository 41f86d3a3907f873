// Tests of the map view's drawing: the same tiles drawn by our renderer and by
// the Mapsforge AWT renderer agree (outlines and placed labels), the theme's
// rules match as Mapsforge matches them, and maps that cannot be drawn say why.

#include "BuiltinMap.h"
#include "Fixtures.h"
#include "MapParts.h"
#include "MapTarget.h"
#include "OsmWriter.h"
#include "RunContext.h"
#include "TagMapping.h"
#include "TestSupport.h"
#include "TileMath.h"
#include "ViewRender.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

using namespace vellaro;
using namespace vellaro::mapview;

namespace {

// The drawing needs fonts, never a screen.
void ensure_gui()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "mapview_render";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;
}

const TagPair kLine {"highway", "path"};
const TagPair kPoint {"place", "locality"};
// The cadastral style pair, drawn by the program's own theme.
const TagPair kParcel {"cadastre", "parcel"};
const TagPair kLot {"cadastre", "lot"};

// A block of 24 x 20 parcels about 40 m wide just south-east of a z14 tile
// corner, named like lot numbers.
FeatureTable parcel_block(double lon0, double lat0)
{
    const GeosContext &geos = GeosContext::thread_local_instance();
    FeatureTable t;
    t.columns = {"JIBUN"};
    t.column_types = {ColumnType::Text};
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 20; ++j) {
            const double x = lon0 + i * 0.00045 + 0.0000011 * j;
            const double y = lat0 - (j + 1) * 0.00036 + 0.0000007 * i;
            char buf[400];
            std::snprintf(buf, sizeof buf,
                          "POLYGON((%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f,%.7f %.7f))",
                          x, y, x + 0.0004, y, x + 0.0004, y + 0.00032, x + 0.0002, y + 0.00034, x,
                          y + 0.00032, x, y);
            t.rows.push_back(
                {Value {std::to_string(100 + i * 20 + j) + "-" + std::to_string(j % 7)}});
            t.geoms.push_back(shape_from_wkt(geos, buf));
        }
    }
    t.crs = "EPSG:4326";
    return t;
}

fs::path build_map(const std::string &name, const FeatureTable &table, const TagPair &line = kLine,
                   const TagPair &point = kPoint)
{
    const fs::path dir = test::scratch_dir(name);
    test::RecordingHost host;
    const MapTarget in = MapTarget::in_folder(dir, "parcels");
    MapInputBuilder parts(line, point);
    write_osm(table, in.osm,
              {.name_column = "JIBUN", .line_style = line, .point_style = point, .also = &parts},
              host.log_fn(), GeosContext::thread_local_instance());
    const RegionTable regions;
    const AppPaths paths = test::paths_with_runtime(dir);
    RunContext ctx(host, paths, regions);
    const mapwriter::TagRules rules
        = tag_rules_of(tag_mapping_content(line.key, line.value, point.key, point.value));
    EXPECT_TRUE(build_map_builtin(in, parts.input(), rules, ctx))
        << testing::PrintToString(host.messages());
    return in.map;
}

// The Mapsforge default theme as the jar holds it.
QByteArray jar_default_theme()
{
    const auto [status, xml] = test::run_command(
        "unzip -p /usr/share/java/mapsforge-themes.jar assets/mapsforge/default.xml");
    EXPECT_EQ(status, 0);
    return QByteArray::fromStdString(xml);
}

// Pixels that are not the background: an outline or a label. Low enough to
// take in the faint pixels of a line thinner than a pixel, which the two
// renderers spread a little differently.
constexpr int kInk = 20;
std::vector<bool> ink(const QImage &img, QColor background)
{
    std::vector<bool> out(std::size_t(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int d = std::max({std::abs(c.red() - background.red()),
                                    std::abs(c.green() - background.green()),
                                    std::abs(c.blue() - background.blue())});
            out[std::size_t(y) * img.width() + x] = d > kInk;
        }
    }
    return out;
}

struct Agreement
{
    std::size_t ink = 0, near = 0;
};

// How many inked pixels of `a` have an inked pixel of `b` within 1 px.
void add_agreement(const std::vector<bool> &a, const std::vector<bool> &b, int size, Agreement &out)
{
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!a[std::size_t(y) * size + x])
                continue;
            ++out.ink;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    found = xx >= 0 && yy >= 0 && xx < size && yy < size
                        && b[std::size_t(yy) * size + xx];
                }
            }
            out.near += found;
        }
    }
}

struct Area
{
    double min_lat, min_lon, max_lat, max_lon;
};

std::vector<TileId> tiles_of(const Area &a, int zoom)
{
    std::vector<TileId> out;
    for (int x = mapwriter::longitude_to_tile_x(a.min_lon, zoom);
         x <= mapwriter::longitude_to_tile_x(a.max_lon, zoom); ++x) {
        for (int y = mapwriter::latitude_to_tile_y(a.max_lat, zoom);
             y <= mapwriter::latitude_to_tile_y(a.min_lat, zoom); ++y)
            out.push_back({zoom, x, y});
    }
    return out;
}

const double kLon0 = mapwriter::tile_x_to_longitude(13972, 14) - 0.004; // 126.98...
const double kLat0 = mapwriter::tile_y_to_latitude(6344, 14) + 0.003; // 37.56...

// The program's parcel theme, where the source tree has it.
const fs::path kShippedTheme
    = fs::path(VELLARO_SOURCE_DIR) / "runtime" / "theme" / "vellaro-theme.xml";

QByteArray file_bytes(const fs::path &p)
{
    QFile f(QString::fromStdString(path_to_utf8(p)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of MapRender's "LABEL <zoom> <x> <y> <px> <py> <text>" lines.
std::set<std::string> label_texts(const std::vector<std::string> &lines)
{
    std::set<std::string> out;
    for (const std::string &line : lines) {
        EXPECT_EQ(line.rfind("LABEL ", 0), 0u) << line;
        std::istringstream in(line);
        std::string word, text;
        for (int i = 0; i < 6; ++i)
            in >> word;
        std::getline(in >> std::ws, text);
        out.insert(text);
    }
    return out;
}

class AgainstMapsforge : public testing::TestWithParam<std::tuple<std::string, int>>
{
};

// Each zoom: every tile of the block drawn by both renderers in the same
// order. Outline pixels lie within 1 px of each other's for 95 % and more;
// the labels placed are the same, but for those whose box reaches over a
// tile edge (the two renderers' fonts differ by a pixel here and there).
TEST_P(AgainstMapsforge, OutlinesAndLabelsAgree)
{
    ensure_gui();
    const auto [theme_name, zoom] = GetParam();
    const bool shipped = theme_name == "shipped";
    if (shipped && !fs::exists(kShippedTheme))
        GTEST_SKIP() << "no " << kShippedTheme;
    // A scratch folder per case: ctest runs them side by side.
    const fs::path map
        = build_map("mapview_against_mapsforge_" + theme_name + std::to_string(zoom),
                    parcel_block(kLon0, kLat0), shipped ? kParcel : kLine, shipped ? kLot : kPoint);
    const auto options = [&](const char *labels) {
        std::vector<std::string> o {labels};
        if (shipped)
            o.push_back("THEME=" + path_to_utf8(kShippedTheme));
        return o;
    };
    const Area area = zoom == 18
        ? Area {kLat0 - 0.0030, kLon0 + 0.0010, kLat0 - 0.0005, kLon0 + 0.0060}
        : Area {kLat0 - 0.0072, kLon0, kLat0, kLon0 + 0.0108};
    const fs::path dir = map.parent_path();
    const auto shapes_out
        = test::render_map(map, area.min_lat, area.min_lon, area.max_lat, area.max_lon, zoom,
                           dir / "shapes", options("nolabels"));
    ASSERT_TRUE(shapes_out.empty()) << testing::PrintToString(shapes_out);
    const auto label_out = test::render_map(map, area.min_lat, area.min_lon, area.max_lat,
                                            area.max_lon, zoom, dir / "labels", options("labels"));
    const std::set<std::string> java_labels = label_texts(label_out);

    const MapSource source(map);
    const RenderTheme theme
        = RenderTheme::from_xml(shipped ? file_bytes(kShippedTheme) : jar_default_theme());
    const TileRenderer renderer(source, theme);
    LabelBook book;
    Agreement ours_near_theirs, theirs_near_ours;
    std::set<std::string> our_labels, at_edges;
    for (const TileId &t : tiles_of(area, zoom)) {
        TileRenderer::Shapes s = renderer.draw_shapes(t);
        const std::string file
            = std::to_string(zoom) + "_" + std::to_string(t.x) + "_" + std::to_string(t.y) + ".png";
        const QImage java(QString::fromStdString(path_to_utf8(dir / "shapes" / file)));
        ASSERT_FALSE(java.isNull()) << file;
        const auto a = ink(s.image, theme.background()), b = ink(java, theme.background());
        add_agreement(a, b, kTileSize, ours_near_theirs);
        add_agreement(b, a, kTileSize, theirs_near_ours);
        for (const Label &c : s.candidates) {
            if (!tile_box(t).contains(c.box))
                at_edges.insert(c.text);
        }
        for (const Label &l : book.place(t, std::move(s.candidates)))
            our_labels.insert(l.text);
    }
    ASSERT_GT(ours_near_theirs.ink, 1000u);
    std::cout << "zoom " << zoom << ": " << ours_near_theirs.near << " of " << ours_near_theirs.ink
              << " outline pixels near Mapsforge's, " << theirs_near_ours.near << " of "
              << theirs_near_ours.ink << " the other way\n";
    EXPECT_GE(ours_near_theirs.near, ours_near_theirs.ink * 95 / 100)
        << ours_near_theirs.near << " of " << ours_near_theirs.ink;
    EXPECT_GE(theirs_near_ours.near, theirs_near_ours.ink * 95 / 100)
        << theirs_near_ours.near << " of " << theirs_near_ours.ink;

    // Lot numbers show from zoom 16 on (the tag mapping's zoom for points).
    EXPECT_EQ(java_labels.empty(), zoom < 16) << java_labels.size();
    std::vector<std::string> differ;
    std::set_symmetric_difference(java_labels.begin(), java_labels.end(), our_labels.begin(),
                                  our_labels.end(), std::back_inserter(differ));
    const std::size_t all_differ = differ.size();
    std::erase_if(differ, [&](const std::string &t) { return at_edges.count(t) > 0; });
    std::cout << "zoom " << zoom << ": labels ours " << our_labels.size() << ", Mapsforge "
              << java_labels.size() << ", " << all_differ << " placed by one only\n";
    EXPECT_TRUE(differ.empty()) << "placed by one renderer only: " << testing::PrintToString(differ)
                                << " (ours " << our_labels.size() << ", Mapsforge "
                                << java_labels.size() << ")";
}

INSTANTIATE_TEST_SUITE_P(Zooms, AgainstMapsforge,
                         testing::Combine(testing::Values(std::string("default"),
                                                          std::string("shipped")),
                                          testing::Values(14, 16, 18)),
                         [](const auto &info) {
                             return std::get<0>(info.param) + "_z"
                                 + std::to_string(std::get<1>(info.param));
                         });

// The theme the program carries is the Mapsforge default theme, unchanged.
TEST(RenderTheme, CarriedDefaultThemeIsTheJarsTheme)
{
    QFile f(QStringLiteral(":/mapview/themes/mapsforge-default.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), jar_default_theme());
}

// Maps of the cadastral style are drawn with the program's parcel theme
// (when it was built with one), maps of any other style with the default theme.
TEST(RenderTheme, CadastralMapsTakeTheShippedTheme)
{
    ensure_gui();
    const MapSource cadastral(
        build_map("mapview_theme_cadastral", parcel_block(kLon0, kLat0), kParcel, kLot));
    const MapSource trails(build_map("mapview_theme_trails", parcel_block(kLon0, kLat0)));
    EXPECT_EQ(&theme_for(trails), &RenderTheme::mapsforge_default());
    EXPECT_EQ(&theme_for(cadastral),
              RenderTheme::shipped() ? RenderTheme::shipped() : &RenderTheme::mapsforge_default());
    EXPECT_EQ(RenderTheme::shipped() != nullptr, fs::exists(kShippedTheme));
}

// Rules as Mapsforge reads them: k and v lists, "~" for an absent key,
// closed ways, zoom bounds, nested rules adding to their parents'.
TEST(RenderTheme, RulesMatchAsMapsforgeMatchesThem)
{
    const RenderTheme theme = RenderTheme::from_xml(R"(<rendertheme map-background="#102030">
      <rule e="way" k="highway" v="path|track">
        <line stroke="#ff0000" stroke-width="1"/>
        <rule e="way" k="tracktype" v="~"><line stroke="#00ff00"/></rule>
      </rule>
      <rule e="way" k="*" v="*" closed="yes" zoom-min="15"><area fill="#0000ff"/></rule>
      <rule e="node" k="place" v="locality" zoom-min="14">
        <caption k="name" font-size="12" priority="10"/>
      </rule>
    </rendertheme>)");
    EXPECT_EQ(theme.background(), QColor(0x10, 0x20, 0x30));
    struct Case
    {
        bool way;
        Tags tags;
        bool closed;
        int zoom;
        std::size_t instructions;
    } cases[] = {
        {true, {"highway=path"}, false, 14, 2},
        {true, {"highway=track", "tracktype=grade1"}, false, 14, 1},
        {true, {"highway=path"}, true, 15, 3},
        {true, {"highway=primary"}, true, 14, 0},
        {true, {"barrier=fence"}, true, 16, 1},
        {false, {"place=locality"}, false, 13, 0},
        {false, {"place=locality"}, false, 14, 1},
        {false, {"natural=peak"}, false, 16, 0},
    };
    for (const Case &c : cases) {
        const auto found
            = c.way ? theme.match_way(c.tags, c.closed, c.zoom) : theme.match_node(c.tags, c.zoom);
        EXPECT_EQ(found.size(), c.instructions)
            << testing::PrintToString(std::vector<std::string>(c.tags.begin(), c.tags.end()))
            << " zoom " << c.zoom;
    }
    // A style menu: the default layer's categories and its enabled overlays'.
    const RenderTheme menu = RenderTheme::from_xml(R"(<rendertheme>
      <stylemenu defaultvalue="coloured">
        <layer id="outlines" enabled="true"><cat id="outlines"/></layer>
        <layer id="hidden"><cat id="hidden"/></layer>
        <layer id="coloured"><cat id="lot-colour"/><overlay id="outlines"/><overlay id="hidden"/></layer>
        <layer id="plain"><cat id="lot-plain"/><overlay id="outlines"/></layer>
      </stylemenu>
      <rule cat="outlines" e="way" k="*" v="*"><line stroke="#000000"/></rule>
      <rule cat="hidden" e="way" k="*" v="*"><line stroke="#ff0000"/></rule>
      <rule e="node" k="place" v="*">
        <caption cat="lot-colour" k="name" font-size="9" fill="#aa0000"/>
        <caption cat="lot-plain" k="name" font-size="9"/>
      </rule>
    </rendertheme>)");
    EXPECT_EQ(menu.match_way({"highway=path"}, true, 16).size(), 1u);
    const auto captions = menu.match_node({"place=locality"}, 16);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0]->caption.fill, QColor(0xaa, 0, 0));
    EXPECT_THROW(RenderTheme::from_xml("<rendertheme><rule e=\"way\" k=\"a\" v=\"b\">"
                                       "<line stroke=\"#zz\"/></rule></rendertheme>"),
                 ThemeError);
}

Label label_at(const std::string &text, double x, double y, int priority)
{
    Label l;
    l.text = text;
    l.x = x;
    l.y = y;
    l.box = QRectF(x - 10, y - 5, 20, 10);
    l.priority = priority;
    return l;
}

// Higher priority first; ties in the map's order; a label colliding with one
// already placed is dropped, and so is the same text again within 200 px.
TEST(LabelPlacement, PriorityThenOrderDropsWhatCollides)
{
    const auto placed = collision_free({label_at("a", 100, 100, 0), label_at("b", 110, 102, 5),
                                        label_at("c", 140, 100, 0), label_at("d", 125, 100, 0),
                                        label_at("c", 300, 100, 0)});
    std::vector<std::string> texts;
    texts.reserve(placed.size());
    for (const Label &l : placed)
        texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string> {"b", "c"}));
}

// A label reaching from a tile drawn earlier into the next is drawn there as
// placed, and the next tile's own labels give way to it.
TEST(LabelPlacement, LabelsOverATileEdgeBindTheNeighbour)
{
    LabelBook book;
    const TileId left {16, 10, 10}, right {16, 11, 10};
    const double edge = 11 * 256.0;
    const auto first = book.place(left, {label_at("edge", edge - 4, 2600, 0)});
    ASSERT_EQ(first.size(), 1u);
    const auto second = book.place(
        right, {label_at("mine", edge + 8, 2601, 50), label_at("far", edge + 100, 2600, 0)});
    std::vector<std::string> texts;
    texts.reserve(second.size());
    for (const Label &l : second)
        texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string> {"edge", "far"}));
}

// A map that cannot be drawn says why, in one line; none throws anything else.
TEST(MapSource, DamagedMapsSayWhy)
{
    ensure_gui();
    const fs::path good = build_map("mapview_damaged_source", parcel_block(kLon0, kLat0));
    const fs::path dir = good.parent_path();
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(dir / path_from_utf8(name), std::ios::binary) << content;
        return dir / path_from_utf8(name);
    };
    struct Case
    {
        fs::path file;
        std::string says;
    } cases[] = {
        {write("half.map", bytes.substr(0, bytes.size() / 2)), "쓰다 만 파일"},
        {write("parcels.map.불완전", bytes.substr(0, 300)), "쓰다 만 파일"},
        {write("empty.map", ""), "머리말"},
        {write("text.map", "this is not a map at all, just some words"),
         "Mapsforge 지도가 아닙니다"},
        {dir / "missing.map", "지도 파일이 없습니다"},
    };
    for (const Case &c : cases) {
        try {
            const MapSource source(c.file);
            ADD_FAILURE() << "drawn: " << c.file;
        } catch (const MapOpenError &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A tile whose bytes are spoilt is left blank and counted; the rest draws.
    std::string spoilt = bytes;
    const MapSource whole(good);
    const auto &sub = whole.header().subfiles.back();
    // The blocks of the last tiles end the sub-file.
    for (std::size_t i = sub.start + sub.size - 300; i < sub.start + sub.size; ++i)
        spoilt[i] = '\x7f';
    const MapSource damaged(write("spoilt.map", spoilt));
    const TileRenderer renderer(damaged, RenderTheme::mapsforge_default());
    for (const TileId &t : tiles_of({kLat0 - 0.0072, kLon0, kLat0, kLon0 + 0.0108}, 16))
        renderer.draw_shapes(t);
    EXPECT_GT(damaged.faults(), 0u);
}

// The view reads the file once and lets it go: the next run may replace it.
TEST(MapSource, FileMayGoWhileShown)
{
    ensure_gui();
    const fs::path map = build_map("mapview_file_goes", parcel_block(kLon0, kLat0));
    const MapSource source(map);
    fs::rename(map, map.parent_path() / "moved.map");
    fs::remove(map.parent_path() / "moved.map");
    const TileRenderer renderer(source, RenderTheme::mapsforge_default());
    LabelBook book;
    ViewRequest v;
    v.zoom = 16;
    v.lat = kLat0 - 0.0036;
    v.lon = kLon0 + 0.0054;
    v.width = v.height = 512;
    const ViewPicture p = render_view(renderer, v, book, 2);
    EXPECT_FALSE(p.labels.empty());
}

} // namespace
