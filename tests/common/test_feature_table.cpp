// Reading and writing shapefiles: encodings, partial reads, geometries, CRS.

#include "FeatureTable.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vellaro;
using namespace vellaro::fixtures;

namespace {

const GeosContext &geos()
{
    return GeosContext::thread_local_instance();
}

FeatureTable read(const fs::path &shp, Encoding enc, bool first_row_only = false,
                  std::optional<std::vector<std::string>> keep = std::nullopt)
{
    return read_shapefile(shp, ReadOptions {enc, first_row_only, std::move(keep)}, geos());
}

std::string text_at(const FeatureTable &t, std::size_t row, std::string_view column)
{
    const auto c = t.column_index(column);
    if (!c)
        return "<no column>";
    const Value &v = t.rows.at(row).at(*c);
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<not text>";
}

std::string file_text(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The normalised WKT of a row's geometry, or "null".
std::string normal_wkt(const FeatureTable &t, std::size_t row)
{
    const GEOSGeometry *g = t.geoms.at(row).get();
    if (!g)
        return "null";
    GeomPtr copy = make_geom(geos(), GEOSGeom_clone_r(geos().handle(), g));
    GEOSNormalize_r(geos().handle(), copy.get());
    return geom_to_wkt(geos(), copy.get(), 3);
}

std::string normal_wkt(const std::string &wkt)
{
    if (wkt.empty())
        return "null";
    GeomPtr g = geom_from_wkt(geos(), wkt);
    GEOSNormalize_r(geos().handle(), g.get());
    return geom_to_wkt(geos(), g.get(), 3);
}

const std::vector<std::string> kCadastralColumns = {"PNU", "JIBUN", "BCHK", "COL_ADM_SE", "A2"};

} // namespace

// The chosen encoding decides, whatever the .cpg or the dBASE language byte say.
TEST(ReadShapefile, ChosenEncodingOverridesDeclaredCodePage)
{
    struct Case
    {
        const char *name;
        Encoding written;
        std::optional<std::string> cpg;
        std::optional<std::uint8_t> ldid;
    };
    const Case cases[] = {
        {"cp949 without .cpg", Encoding::Cp949, std::nullopt, std::nullopt},
        {"cp949 with .cpg", Encoding::Cp949, std::string("CP949"), std::nullopt},
        {"cp949 claiming UTF-8", Encoding::Cp949, std::string("UTF-8"), std::nullopt},
        {"cp949 with Korean LDID", Encoding::Cp949, std::nullopt, std::uint8_t {0x79}},
        {"utf-8 with .cpg", Encoding::Utf8, std::string("UTF-8"), std::nullopt},
        {"utf-8 without .cpg", Encoding::Utf8, std::nullopt, std::nullopt},
        {"utf-8 claiming CP949", Encoding::Utf8, std::string("CP949"), std::nullopt},
        {"utf-8 with Korean LDID", Encoding::Utf8, std::nullopt, std::uint8_t {0x79}},
        {"euc-kr claiming UTF-8", Encoding::EucKr, std::string("UTF-8"), std::nullopt},
    };
    ScratchDir dir("read_enc");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureLayer fx = cadastral_layer(c.written, 5186, false, {"11000", "41000"}, 4);
        fx.cpg = c.cpg;
        fx.ldid = c.ldid;
        const fs::path shp = dir / "parcels.shp";
        write_fixture(shp, fx);

        const FeatureTable t = read(shp, c.written);
        EXPECT_EQ(t.columns, kCadastralColumns);
        ASSERT_EQ(t.row_count(), 4u);
        ASSERT_EQ(t.rows.size(), 4u);
        for (std::size_t r = 0; r < 4; ++r)
            EXPECT_EQ(t.rows[r], fx.rows[r].values) << "row " << r;
        EXPECT_EQ(text_at(t, 2, "JIBUN"), "산26-3임");
        EXPECT_TRUE(t.crs.has_value());

        // Korean text in a legacy code page is not valid UTF-8.
        if (c.written != Encoding::Utf8) {
            EXPECT_THROW(read(shp, Encoding::Utf8), DecodeError);
        }
    }
}

TEST(ReadShapefile, InvalidTextFailsWithPlaceAndEncoding)
{
    ScratchDir dir("read_strict");
    const fs::path shp = dir / "cp949.shp";
    write_fixture(shp, cadastral_layer(Encoding::Cp949, 5186, false));
    try {
        read(shp, Encoding::Utf8);
        FAIL() << "cp949 text read as utf-8";
    } catch (const DecodeError &e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("'utf-8'"), std::string::npos) << msg;
        EXPECT_NE(msg.find("JIBUN"), std::string::npos) << msg;
        EXPECT_NE(msg.find("row 1"), std::string::npos) << msg;
    }

    // Bytes that are valid in no supported encoding.
    FixtureLayer raw;
    raw.encoding = std::nullopt;
    raw.columns = {{"NAME", ColumnType::Text, 10}};
    raw.rows = {{{std::string("ok")}, square_wkt(0, 0, 1)},
                {{std::string("\xa2\xe8")}, square_wkt(2, 0, 1)}};
    write_fixture(shp, raw);
    for (Encoding enc : {Encoding::Utf8, Encoding::Cp949, Encoding::EucKr})
        EXPECT_THROW(read(shp, enc), DecodeError) << encoding_label(enc);
    EXPECT_EQ(read(shp, Encoding::Utf8, true).row_count(), 1u);
}

TEST(ReadShapefile, FirstRowOnlyStillChecksEveryColumnName)
{
    ScratchDir dir("first_row");
    // ASCII first row, Korean cp949 text later: the first row reads as utf-8.
    FixtureLayer fx = cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 3);
    fx.rows[0].values[1] = std::string("1-1");
    const fs::path shp = dir / "later.shp";
    write_fixture(shp, fx);
    const FeatureTable first = read(shp, Encoding::Utf8, true);
    EXPECT_EQ(first.row_count(), 1u);
    EXPECT_EQ(first.columns, kCadastralColumns);
    EXPECT_EQ(text_at(first, 0, "JIBUN"), "1-1");
    ASSERT_TRUE(first.geoms[0]);
    EXPECT_THROW(read(shp, Encoding::Utf8), DecodeError);

    // A Korean column name fails the first-row read too.
    FixtureLayer named;
    named.encoding = Encoding::Cp949;
    named.columns = {{"ID", ColumnType::Integer, 5}, {"지번", ColumnType::Text, 20}};
    named.rows = {{{std::int64_t {1}, std::string("12")}, square_wkt(0, 0, 1)}};
    const fs::path korean = dir / "named.shp";
    write_fixture(korean, named);
    EXPECT_THROW(read(korean, Encoding::Utf8, true), DecodeError);
    const FeatureTable t = read(korean, Encoding::Cp949, true);
    EXPECT_EQ(t.columns, (std::vector<std::string> {"ID", "지번"}));
    EXPECT_EQ(t.rows[0][0], Value {std::int64_t {1}});
}

TEST(ReadShapefile, KeepColumnsStillDecodesTheOthers)
{
    ScratchDir dir("keep");
    const fs::path shp = dir / "p.shp";
    write_fixture(shp, cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 3));

    const FeatureTable some
        = read(shp, Encoding::Cp949, false, std::vector<std::string> {"COL_ADM_SE", "PNU", "nope"});
    EXPECT_EQ(some.columns, (std::vector<std::string> {"PNU", "COL_ADM_SE"}));
    EXPECT_EQ(some.rows[1],
              (std::vector<Value> {std::string("1100010100100190000"), std::string("11000")}));
    const FeatureTable none = read(shp, Encoding::Cp949, false, std::vector<std::string> {});
    EXPECT_TRUE(none.columns.empty());
    EXPECT_EQ(none.row_count(), 3u);
    EXPECT_THROW(read(shp, Encoding::Utf8, false, std::vector<std::string> {"PNU"}), DecodeError);
}

TEST(ReadShapefile, ValuesOfEveryKindAndTheReservedName)
{
    ScratchDir dir("kinds");
    FixtureLayer fx;
    fx.columns = {{"N", ColumnType::Integer, 12},
                  {"R", ColumnType::Real, 0},
                  {"D", ColumnType::Date, 0},
                  {"geometry", ColumnType::Text, 5},
                  {"T", ColumnType::Text, 5}};
    fx.rows = {{{std::int64_t {-12345678901}, 2.5, std::string("2024-03-05"), std::string("g"),
                 std::string("x")},
                square_wkt(0, 0, 1)},
               {{Value {}, Value {}, Value {}, Value {}, Value {}}, square_wkt(2, 0, 1)}};
    const fs::path shp = dir / "kinds.shp";
    write_fixture(shp, fx);
    const FeatureTable t = read(shp, Encoding::Utf8);
    EXPECT_EQ(t.columns, (std::vector<std::string> {"N", "R", "D", "T"}));
    EXPECT_EQ(t.rows[0],
              (std::vector<Value> {std::int64_t {-12345678901}, 2.5, std::string("2024-03-05"),
                                   std::string("x")}));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.rows[1][0]));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.rows[1][1]));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.rows[1][2]));
    EXPECT_FALSE(t.crs.has_value());

    // Written back, every kind keeps its values, also beside a column added
    // without a declared kind.
    FeatureTable more = read(shp, Encoding::Utf8);
    more.columns.push_back("GROUP");
    for (std::vector<Value> &row : more.rows)
        row.emplace_back(std::in_place_type<std::string>, "11000");
    write_shapefile(dir / "again.shp", more, {0, 1}, Encoding::Utf8, geos());
    const FeatureTable back = read(dir / "again.shp", Encoding::Utf8);
    EXPECT_EQ(back.columns, more.columns);
    EXPECT_EQ(back.rows, more.rows);
    std::vector<ColumnType> kinds = t.column_types;
    kinds.push_back(ColumnType::Text);
    EXPECT_EQ(back.column_types, kinds);
}

TEST(ReadShapefile, GeometriesAsStored)
{
    ScratchDir dir("geoms");
    const fs::path shp = dir / "cases.shp";
    write_fixture(shp, geometry_cases_layer(5186));
    const FeatureTable t = read(shp, Encoding::Utf8);
    const std::vector<GeometryCase> cases = geometry_cases(5186);
    ASSERT_EQ(t.row_count(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(text_at(t, i, "NAME"), cases[i].name);
        // A shapefile stores an empty polygon as a null shape.
        const std::string expected = cases[i].name == "empty" ? "null" : normal_wkt(cases[i].wkt);
        EXPECT_EQ(normal_wkt(t, i), expected);
    }
    const auto b = t.total_bounds(geos());
    ASSERT_TRUE(b.has_value());
    const Origin o = korea_origin(5186);
    EXPECT_DOUBLE_EQ(b->minx, o.x);
    EXPECT_DOUBLE_EQ(b->maxx, o.x + 110);
    EXPECT_DOUBLE_EQ(b->miny, o.y);
    EXPECT_DOUBLE_EQ(b->maxy, o.y + 20);
}

TEST(ReadShapefile, Failures)
{
    ScratchDir dir("fail");
    EXPECT_THROW(read(dir / "missing.shp", Encoding::Utf8), ShapefileError);
    fs::create_directories(dir / "folder.shp");
    write_fixture(dir / "folder.shp" / "inner.shp", cadastral_layer(Encoding::Utf8, 0, true));
    EXPECT_THROW(read(dir / "folder.shp", Encoding::Utf8), ShapefileError);
    std::ofstream(dir / "junk.shp") << "not a shapefile";
    EXPECT_THROW(read(dir / "junk.shp", Encoding::Utf8), ShapefileError);

    // A file cut short fails instead of giving rows without their data.
    for (const char *ext : {".shp", ".dbf", ".shx"}) {
        SCOPED_TRACE(ext);
        write_fixture(dir / "cut.shp", cadastral_layer(Encoding::Utf8, 5186, true, {"11000"}, 6));
        const fs::path part = dir / (std::string("cut") + ext);
        fs::resize_file(part, fs::file_size(part) * 2 / 3);
        EXPECT_THROW(read(dir / "cut.shp", Encoding::Utf8), ShapefileError);
    }
}

TEST(WriteShapefile, RoundTripInEachEncoding)
{
    ScratchDir dir("write");
    for (Encoding enc : {Encoding::Cp949, Encoding::Utf8, Encoding::EucKr}) {
        SCOPED_TRACE(std::string(encoding_label(enc)));
        const fs::path src = dir / "src.shp";
        write_fixture(src, cadastral_layer(enc, 5174, false, {"11000", "41000"}, 5));
        FeatureTable t = read(src, enc);
        t.columns.push_back("__SPLIT_GROUP__");
        t.columns.push_back("지번주소명칭");
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            t.rows[r].push_back(text_at(t, r, "COL_ADM_SE"));
            t.rows[r].push_back(r == 1 ? Value {} : Value {std::string("서울 종로구")});
        }
        const fs::path out = dir / "서울특별시_11000.shp";
        // A stale companion of an earlier file of that name goes.
        std::ofstream(dir / "서울특별시_11000.qix") << "stale";
        write_shapefile(out, t, {4, 0, 1}, enc, geos());
        EXPECT_FALSE(fs::exists(dir / "서울특별시_11000.qix"));
        EXPECT_EQ(file_text(dir / "서울특별시_11000.cpg"), cpg_text(enc));

        const FeatureTable back = read(out, enc);
        const std::string korean = enc == Encoding::Utf8 ? "지번주" : "지번주소명";
        EXPECT_EQ(back.columns,
                  (std::vector<std::string> {"PNU", "JIBUN", "BCHK", "COL_ADM_SE", "A2",
                                             "__SPLIT_GR", korean}));
        ASSERT_EQ(back.row_count(), 3u);
        const std::size_t order[] = {4, 0, 1};
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t c = 0; c < 6; ++c)
                EXPECT_EQ(back.rows[k][c], t.rows[order[k]][c]) << k << "," << c;
            EXPECT_EQ(normal_wkt(back, k), normal_wkt(t, order[k]));
        }
        EXPECT_EQ(text_at(back, 0, korean), "서울 종로구");
        EXPECT_EQ(back.crs, t.crs);
        if (enc != Encoding::Utf8) {
            EXPECT_THROW(read(out, Encoding::Utf8), DecodeError);
        }
    }
}

TEST(WriteShapefile, ReplacesAndRefusesWhatItCannotHold)
{
    ScratchDir dir("replace");
    const GeosContext &ctx = geos();
    FeatureTable t = table_from_rows({{"NAME", ColumnType::Text, 0}, {"N", ColumnType::Integer, 0}},
                                     {{{std::string("a"), std::int64_t {1}}, square_wkt(0, 0, 1)},
                                      {{std::string("b"), std::int64_t {2}}, ""},
                                      {{std::string("c"), Value {}}, "POLYGON EMPTY"}},
                                     0, ctx);
    const fs::path out = dir / "t.shp";
    write_shapefile(out, t, {0, 1, 2}, Encoding::Utf8, ctx);
    write_shapefile(out, t, {1}, Encoding::Utf8, ctx);
    FeatureTable back = read(out, Encoding::Utf8);
    ASSERT_EQ(back.row_count(), 1u);
    EXPECT_EQ(text_at(back, 0, "NAME"), "b");
    EXPECT_FALSE(back.geoms[0]);
    EXPECT_FALSE(fs::exists(dir / "t.prj"));

    write_shapefile(out, t, {0, 1, 2}, Encoding::Utf8, ctx);
    back = read(out, Encoding::Utf8);
    ASSERT_EQ(back.row_count(), 3u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(back.rows[2][1]));
    EXPECT_FALSE(back.geoms[2]); // an empty polygon is stored as a null shape

    // Text that cp949 cannot hold fails before anything is written.
    t.rows[0][0] = std::string("a\u00e9\u0101");
    EXPECT_THROW(write_shapefile(dir / "bad.shp", t, {0}, Encoding::Cp949, ctx), DecodeError);
    EXPECT_FALSE(fs::exists(dir / "bad.shp"));
    // Text longer than a dBASE field.
    t.rows[0][0] = std::string(300, 'x');
    EXPECT_THROW(write_shapefile(dir / "long.shp", t, {0}, Encoding::Utf8, ctx), ShapefileError);
    EXPECT_THROW(write_shapefile(dir / "row.shp", t, {7}, Encoding::Utf8, ctx), ShapefileError);
}
