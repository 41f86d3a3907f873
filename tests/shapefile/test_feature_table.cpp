// Reading and writing shapefiles: encodings, partial reads, geometries, CRS.

#include "FeatureTable.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <numeric>
#include <sstream>

using namespace vellaro;
using namespace vellaro::fixtures;

namespace {

// Hands out the GEOS context of the calling thread. The helpers below and the tests take it from
// here, so geometries and the calls on them share one handle within a test.
const GeosContext &geos()
{
    return GeosContext::thread_local_instance();
}

// Reads with a chosen encoding and leaves the remaining options at their defaults. A `keep` of
// nullopt asks for every column, while an empty list asks for none; the two give different tables.
FeatureTable read(const fs::path &shp, Encoding enc, bool first_row_only = false,
                  std::optional<std::vector<std::string>> keep = std::nullopt)
{
    // The last nullopt is the reference system a user may choose, so the file's own .prj decides
    // here. The tests that choose a system, or want a ReadReport, call read_shapefile themselves.
    return read_shapefile(shp, ReadOptions {enc, first_row_only, std::move(keep), std::nullopt},
                          geos());
}

// Gives a text value as an owned string. A missing column or a value of another kind comes back as
// a marker text instead of an exception, so a failed comparison prints which of the two it was.
std::string text_at(const FeatureTable &t, std::size_t row, std::string_view column)
{
    const auto c = t.column_index(column);
    if (!c)
        return "<no column>";
    // The variant may hold a number or nothing at all, so the kind is tested before std::get,
    // which would throw on the wrong one.
    const ValueRef v = t.rows.at(row, *c);
    return std::holds_alternative<std::string_view>(v) ? std::string(std::get<std::string_view>(v))
                                                       : "<not text>";
}

// Returns the whole content of a file byte for byte. A file that cannot be opened gives an empty
// string, not an error, so a comparison of two absent files succeeds; where absence matters,
// fs::exists is asked as well.
std::string file_text(const fs::path &p)
{
    // Binary mode keeps line ends and the 0x1A end mark from being translated on platforms that
    // tell text and binary files apart.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The normalised WKT of a row's geometry, or "null".
std::string normal_wkt(const FeatureTable &t, std::size_t row)
{
    // The normalising below changes the geometry in place, so it works on a GEOS geometry built
    // from the row and leaves the table as it was read.
    const GeomPtr copy = t.geoms.at(row).to_geos(geos());
    if (!copy)
        return "null";
    // Normalising brings ring direction, starting point and the order of parts into one canonical
    // form. Two texts are then equal when the shapes are, even if a writer turned the rings or
    // began them at another corner.
    GEOSNormalize_r(geos().handle(), copy.get());
    return geom_to_wkt(geos(), copy.get(), 3);
}

// The expected side of the comparison: it takes the same steps as the overload above, so the texts
// can be compared directly. An empty WKT stands for a null shape and gives the same "null".
std::string normal_wkt(const std::string &wkt)
{
    if (wkt.empty())
        return "null";
    GeomPtr g = geom_from_wkt(geos(), wkt);
    GEOSNormalize_r(geos().handle(), g.get());
    return geom_to_wkt(geos(), g.get(), 3);
}

// The columns of cadastral_layer in file order. Tests rely on the positions too: JIBUN is value 1,
// and the first column added behind these five has index 5.
const std::vector<std::string> kCadastralColumns = {"PNU", "JIBUN", "BCHK", "COL_ADM_SE", "A2"};

} // namespace

// The chosen encoding decides, whatever the .cpg or the dBASE language byte say.
TEST(ReadShapefile, ChosenEncodingOverridesDeclaredCodePage)
{
    // `written` says how the bytes are really stored and is also what the read asks for; `cpg` and
    // `ldid` are only what the file claims about itself.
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

        // The reader is given the true encoding, which in several cases contradicts the
        // declaration. If the .cpg or the language byte had a say, the values below would come out
        // garbled or the read would throw.
        const FeatureTable t = read(shp, c.written);
        EXPECT_EQ(t.columns, kCadastralColumns);
        ASSERT_EQ(t.row_count(), 4u);
        ASSERT_EQ(t.rows.size(), 4u);
        for (std::size_t r = 0; r < 4; ++r)
            EXPECT_EQ(t.rows.row(r), fx.rows[r].values) << "row " << r;
        EXPECT_EQ(text_at(t, 2, "JIBUN"), "산26-3임");
        EXPECT_TRUE(t.crs.has_value());

        // Korean text in a legacy code page is not valid UTF-8.
        if (c.written != Encoding::Utf8) {
            // This includes the cases whose .cpg claims UTF-8: the declaration agrees with the
            // request, yet the bytes do not, and the bytes must win.
            EXPECT_THROW(read(shp, Encoding::Utf8), DecodeError);
        }
    }
}

// Pins the details an error on undecodable text carries and the exact line shown to the user. The
// same kind of failure is expected as a DecodeError in other tests, so both types have to keep
// catching it.
TEST(ReadShapefile, InvalidTextFailsWithPlaceAndEncoding)
{
    ScratchDir dir("read_strict");
    const fs::path shp = dir / "cp949.shp";
    write_fixture(shp, cadastral_layer(Encoding::Cp949, 5186, false));
    try {
        read(shp, Encoding::Utf8);
        FAIL() << "cp949 text read as utf-8";
    } catch (const ShapefileTextError &e) {
        // Rows count from 1 while the byte position counts from 0. In "12-1대" the four ASCII
        // characters take bytes 0 to 3, so the failure is at byte 4 of row 1.
        EXPECT_EQ(e.file, shp);
        EXPECT_EQ(e.row, 1u);
        EXPECT_EQ(e.column, "JIBUN");
        EXPECT_EQ(e.encoding, Encoding::Utf8);
        // "12-1대": the first byte of 대 in cp949 is the first that is not UTF-8.
        EXPECT_EQ(e.byte, 4u);
        EXPECT_STREQ(e.what(),
                     "'cp949.shp' 1행 'JIBUN' 열의 값을 utf-8로 읽을 수 없습니다 "
                     "(바이트 4). 인코딩을 바꿔 보세요.");
    }

    // Bytes that are valid in no supported encoding.
    FixtureLayer raw;
    // Without a named encoding the fixture stores the strings as they are given, which is the way
    // to get bytes into the file that no encoder would produce.
    raw.encoding = std::nullopt;
    raw.columns = {{"NAME", ColumnType::Text, 10}};
    // The first row is plain ASCII and reads in any of the three encodings, so the failures below
    // can come only from the second. A2 cannot begin a UTF-8 character.
    raw.rows = {{{std::string("ok")}, square_wkt(0, 0, 1)},
                {{std::string("\xa2\xe8")}, square_wkt(2, 0, 1)}};
    write_fixture(shp, raw);
    for (Encoding enc : {Encoding::Utf8, Encoding::Cp949, Encoding::EucKr})
        EXPECT_THROW(read(shp, enc), DecodeError) << encoding_label(enc);
    // The undecodable value lies in row 2, so a read that stops after the first row has nothing to
    // complain about.
    EXPECT_EQ(read(shp, Encoding::Utf8, true).row_count(), 1u);
}

TEST(ReadShapefile, FirstRowOnlyStillChecksEveryColumnName)
{
    ScratchDir dir("first_row");
    // ASCII first row, Korean cp949 text later: the first row reads as utf-8.
    FixtureLayer fx = cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 3);
    // Value 1 is JIBUN, the column with the Korean text. With ASCII there, row 1 holds the same
    // bytes in cp949 and in UTF-8.
    fx.rows[0].values[1] = std::string("1-1");
    const fs::path shp = dir / "later.shp";
    write_fixture(shp, fx);
    const FeatureTable first = read(shp, Encoding::Utf8, true);
    EXPECT_EQ(first.row_count(), 1u);
    EXPECT_EQ(first.columns, kCadastralColumns);
    EXPECT_EQ(text_at(first, 0, "JIBUN"), "1-1");
    ASSERT_TRUE(first.geoms[0]);
    // The same file in the same encoding, now read to the end: the cp949 text of the later rows is
    // reached and fails. A successful look at the first row therefore proves nothing about the
    // rest.
    EXPECT_THROW(read(shp, Encoding::Utf8), DecodeError);

    // A Korean column name fails the first-row read too.
    FixtureLayer named;
    // Here the values are ASCII and the Korean is in a column name. Names belong to the header, so
    // they have to be decoded however few rows are asked for.
    named.encoding = Encoding::Cp949;
    named.columns = {{"ID", ColumnType::Integer, 5}, {"지번", ColumnType::Text, 20}};
    named.rows = {{{std::int64_t {1}, std::string("12")}, square_wkt(0, 0, 1)}};
    const fs::path korean = dir / "named.shp";
    write_fixture(korean, named);
    EXPECT_THROW(read(korean, Encoding::Utf8, true), DecodeError);
    const FeatureTable t = read(korean, Encoding::Cp949, true);
    EXPECT_EQ(t.columns, (std::vector<std::string> {"ID", "지번"}));
    EXPECT_EQ(t.rows.value(0, 0), Value {std::int64_t {1}});
}

TEST(ReadShapefile, KeepColumnsStillDecodesTheOthers)
{
    ScratchDir dir("keep");
    const fs::path shp = dir / "p.shp";
    write_fixture(shp, cadastral_layer(Encoding::Cp949, 5186, false, {"11000"}, 3));

    // The request lists the columns in another order than the file and includes one that does not
    // exist. The result follows the file's order, PNU before COL_ADM_SE, and the unknown name is
    // passed over without an error.
    const FeatureTable some
        = read(shp, Encoding::Cp949, false, std::vector<std::string> {"COL_ADM_SE", "PNU", "nope"});
    EXPECT_EQ(some.columns, (std::vector<std::string> {"PNU", "COL_ADM_SE"}));
    EXPECT_EQ(some.rows.row(1),
              (std::vector<Value> {std::string("1100010100100190000"), std::string("11000")}));
    // An empty list keeps no column at all, but the rows still count: the table has three rows
    // with nothing in them besides their geometry.
    const FeatureTable none = read(shp, Encoding::Cp949, false, std::vector<std::string> {});
    EXPECT_TRUE(none.columns.empty());
    EXPECT_EQ(none.row_count(), 3u);
    // PNU holds digits alone and would decode as UTF-8. The read fails on JIBUN, which was not
    // asked for, so a wrong encoding cannot slip through because the telling column was left out.
    EXPECT_THROW(read(shp, Encoding::Utf8, false, std::vector<std::string> {"PNU"}), DecodeError);
}

TEST(ReadShapefile, ValuesOfEveryKindAndTheReservedName)
{
    ScratchDir dir("kinds");
    FixtureLayer fx;
    // The integer needs all of its 12 places: a minus sign and 11 digits. It also exceeds 32 bits,
    // so a reader with a narrower integer type would show here.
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
    // A column called "geometry" is dropped because the name is reserved. T, the fifth column of
    // the file, moves up to index 3, and names, values and kinds must all shift together.
    EXPECT_EQ(t.columns, (std::vector<std::string> {"N", "R", "D", "T"}));
    EXPECT_EQ(t.rows.row(0),
              (std::vector<Value> {std::int64_t {-12345678901}, 2.5, std::string("2024-03-05"),
                                   std::string("x")}));
    // Nulls of the integer, real and date columns come back as no value, not as 0 or an empty
    // text.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.rows.at(1, 0)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.rows.at(1, 1)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(t.rows.at(1, 2)));
    EXPECT_FALSE(t.crs.has_value());

    // Written back, every kind keeps its values, also beside a column added
    // without a declared kind.
    FeatureTable more = read(shp, Encoding::Utf8);
    // The name and the storage are added separately and must stay in step. No entry is added to
    // column_types, so the table now has five names and four kinds, which the writer has to cope
    // with.
    more.columns.push_back("GROUP");
    more.rows.add_column();
    for (std::size_t r = 0; r < more.rows.size(); ++r)
        more.rows.set(r, more.rows.width() - 1, std::string_view("11000"));
    write_shapefile(dir / "again.shp", more, {0, 1}, Encoding::Utf8, geos());
    const FeatureTable back = read(dir / "again.shp", Encoding::Utf8);
    EXPECT_EQ(back.columns, more.columns);
    EXPECT_EQ(back.rows, more.rows);
    // What the kinds should be after the round trip: the four that were read, then Text for the
    // undeclared column, whose values are texts.
    std::vector<ColumnType> kinds = t.column_types;
    kinds.push_back(ColumnType::Text);
    EXPECT_EQ(back.column_types, kinds);
}

TEST(ReadShapefile, GeometriesAsStored)
{
    ScratchDir dir("geoms");
    const fs::path shp = dir / "cases.shp";
    // The layer and the list of cases are built from the same set for the same reference system,
    // so row i of the table belongs to case i.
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
    // The row with the null shape must not take part in the box. If it counted as a point at 0 0,
    // the minimum would be there and not at the origin of the layer.
    const auto b = t.total_bounds();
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
    // A directory whose name ends in .shp, with a sound shapefile inside. GDAL's shapefile driver
    // can open a directory as a data source, so without a check of its own the reader might accept
    // the folder.
    fs::create_directories(dir / "folder.shp");
    write_fixture(dir / "folder.shp" / "inner.shp", cadastral_layer(Encoding::Utf8, 0, true));
    EXPECT_THROW(read(dir / "folder.shp", Encoding::Utf8), ShapefileError);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next line reads it.
    std::ofstream(dir / "junk.shp") << "not a shapefile";
    EXPECT_THROW(read(dir / "junk.shp", Encoding::Utf8), ShapefileError);

    // A file cut short fails instead of giving rows without their data.
    for (const char *ext : {".shp", ".dbf", ".shx"}) {
        SCOPED_TRACE(ext);
        // The three files are written anew for each extension; otherwise the second pass would
        // meet a layer already cut by the first.
        write_fixture(dir / "cut.shp", cadastral_layer(Encoding::Utf8, 5186, true, {"11000"}, 6));
        const fs::path part = dir / (std::string("cut") + ext);
        // Two thirds of the size cut each file at a different kind of place. A .shx of six records
        // has 100 + 6 × 8 = 148 bytes and is left with 98, less than its own header.
        fs::resize_file(part, fs::file_size(part) * 2 / 3);
        EXPECT_THROW(read(dir / "cut.shp", Encoding::Utf8), ShapefileError);
    }
}

// A layer of points or lines has no parcel outline to draw: it is refused
// by its type, before a row is read, with a reason that names the type.
TEST(ReadShapefile, LayersOfPointsOrLinesAreRefused)
{
    struct Case
    {
        // The shape type given to the fixture. It must suit the WKT of the rows, which is why the
        // loop below replaces both.
        FixtureShape shape;
        // Null for the polygon cases, which take their WKT elsewhere; the trace then prints
        // "polygon", since a null pointer cannot be streamed as text.
        const char *wkt;
        const char *says; // empty: read
    };
    const Case cases[] = {
        {FixtureShape::Point, "POINT (200000 550000)", "은(는) 점(Point) 셰이프파일이라"},
        {FixtureShape::LineString, "LINESTRING (200000 550000, 200010 550010)",
         "은(는) 선(PolyLine) 셰이프파일이라"},
        {FixtureShape::Polygon, nullptr, ""},
        {FixtureShape::PolygonZ, nullptr, ""},
    };
    ScratchDir dir("layer_types");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wkt ? c.wkt : "polygon");
        FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2);
        fx.shape = c.shape;
        if (c.wkt)
            for (FixtureRow &r : fx.rows)
                r.wkt = c.wkt;
        // The layer's ordinary polygons carry no heights, so the Z case gets a ring with a third
        // coordinate to match its type.
        if (c.shape == FixtureShape::PolygonZ)
            for (FixtureRow &r : fx.rows)
                r.wkt = "POLYGON Z ((200000 550000 0, 200010 550000 0, 200010 550010 1, "
                        "200000 550000 0))";
        const fs::path shp = dir / "layer.shp";
        write_fixture(shp, fx);
        // The refusal comes from the type of the layer, so a look at the first row must give it
        // just as a full read does.
        for (bool first_row_only : {true, false}) {
            // An empty `says` marks a layer that must be read. The `continue` moves on to the next
            // value of first_row_only, not to the next case, so the read without the polygon
            // restriction further down still runs.
            if (!*c.says) {
                EXPECT_EQ(read(shp, Encoding::Utf8, first_row_only).row_count(),
                          first_row_only ? 1u : 2u);
                continue;
            }
            try {
                read(shp, Encoding::Utf8, first_row_only);
                // ADD_FAILURE notes the failure and goes on, where FAIL would leave the test and
                // skip the remaining types.
                ADD_FAILURE() << "read";
            } catch (const ShapefileError &e) {
                // The reason has to follow the quoted file name directly, so this checks the
                // joined sentence and not only the presence of the type's name.
                EXPECT_NE(std::string(e.what()).find(std::string("'layer.shp'") + c.says),
                          std::string::npos)
                    << e.what();
                // Besides the type that was found, the line must mention polygons, so that the
                // user learns what kind of layer is wanted.
                EXPECT_NE(std::string(e.what()).find("폴리곤"), std::string::npos);
            }
        }
        // Asked for, the points and lines are read as they are.
        ReadOptions any;
        // polygons_only is on unless it is switched off, as the refusals above show. With it off,
        // all four layers give both of their rows.
        any.polygons_only = false;
        EXPECT_EQ(read_shapefile(shp, any, geos()).row_count(), 2u);
    }
}

TEST(WriteShapefile, RoundTripInEachEncoding)
{
    ScratchDir dir("write");
    // The text expected in the .cpg for each encoding. It is compared with the whole file, so a
    // trailing line break would fail too.
    const std::pair<Encoding, const char *> encodings[]
        = {{Encoding::Cp949, "CP949"}, {Encoding::Utf8, "UTF-8"}, {Encoding::EucKr, "EUC-KR"}};
    for (const auto &[enc, code_page] : encodings) {
        SCOPED_TRACE(std::string(encoding_label(enc)));
        const fs::path src = dir / "src.shp";
        write_fixture(src, cadastral_layer(enc, 5174, false, {"11000", "41000"}, 5));
        FeatureTable t = read(src, enc);
        // Both new names are longer than the 10 bytes a dBASE field name can hold, so the writer
        // has to shorten them. Two names need two add_column calls, which give the columns with
        // indexes 5 and 6.
        t.columns.push_back("__SPLIT_GROUP__");
        t.columns.push_back("지번주소명칭");
        t.rows.add_column();
        t.rows.add_column();
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            t.rows.set(r, 5, text_at(t, r, "COL_ADM_SE"));
            // Row 1 is left without a value in the last column, so the writer also meets a null
            // text beside filled ones.
            if (r != 1)
                t.rows.set(r, 6, std::string_view("서울 종로구"));
        }
        const fs::path out = dir / "서울특별시_11000.shp";
        // A stale companion of an earlier file of that name goes.
        std::ofstream(dir / "서울특별시_11000.qix") << "stale";
        // The list both selects and orders: the first row written is row 4 of the table, then come
        // 0 and 1, while 2 and 3 are left out.
        write_shapefile(out, t, {4, 0, 1}, enc, geos());
        EXPECT_FALSE(fs::exists(dir / "서울특별시_11000.qix"));
        // The .cpg must name the encoding that was really used, since other programs rely on it to
        // read the Korean text.
        EXPECT_EQ(file_text(dir / "서울특별시_11000.cpg"), code_page);

        const FeatureTable back = read(out, enc);
        // The cut is made in bytes but may not split a character. In UTF-8 a syllable takes 3
        // bytes, so three of them fit (9 of 10 bytes); in cp949 and EUC-KR it takes 2, so five fit
        // exactly.
        const std::string korean = enc == Encoding::Utf8 ? "지번주" : "지번주소명";
        EXPECT_EQ(back.columns,
                  (std::vector<std::string> {"PNU", "JIBUN", "BCHK", "COL_ADM_SE", "A2",
                                             "__SPLIT_GR", korean}));
        ASSERT_EQ(back.row_count(), 3u);
        const std::size_t order[] = {4, 0, 1};
        for (std::size_t k = 0; k < 3; ++k) {
            // Columns 0 to 5 are compared value by value. The last one, with its null in source
            // row 1, is left out of the loop and checked by a single value below.
            for (std::size_t c = 0; c < 6; ++c)
                EXPECT_EQ(back.rows.at(k, c), t.rows.at(order[k], c)) << k << "," << c;
            EXPECT_EQ(normal_wkt(back, k), normal_wkt(t, order[k]));
        }
        EXPECT_EQ(text_at(back, 0, korean), "서울 종로구");
        // The layer was made for EPSG 5174, and the reference system has to survive the way
        // through the written .prj.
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
    // The three rows cover a polygon, a null shape and an empty polygon, and the last also has no
    // number. The 0 after the rows means no reference system.
    FeatureTable t = table_from_rows({{"NAME", ColumnType::Text, 0}, {"N", ColumnType::Integer, 0}},
                                     {{{std::string("a"), std::int64_t {1}}, square_wkt(0, 0, 1)},
                                      {{std::string("b"), std::int64_t {2}}, ""},
                                      {{std::string("c"), Value {}}, "POLYGON EMPTY"}},
                                     0, ctx);
    const fs::path out = dir / "t.shp";
    write_shapefile(out, t, {0, 1, 2}, Encoding::Utf8, ctx);
    // The second write uses the name of the first but holds one row. Reading back exactly one row
    // shows that the old content was replaced, not added to or left in place behind it.
    write_shapefile(out, t, {1}, Encoding::Utf8, ctx);
    FeatureTable back = read(out, Encoding::Utf8);
    ASSERT_EQ(back.row_count(), 1u);
    EXPECT_EQ(text_at(back, 0, "NAME"), "b");
    // Row b was given an empty WKT, so what comes back is a row with attributes and no geometry.
    EXPECT_FALSE(back.geoms[0]);
    // Without a reference system no .prj may be written; an empty or invented one would mislead
    // the next reader.
    EXPECT_FALSE(fs::exists(dir / "t.prj"));

    write_shapefile(out, t, {0, 1, 2}, Encoding::Utf8, ctx);
    back = read(out, Encoding::Utf8);
    ASSERT_EQ(back.row_count(), 3u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(back.rows.at(2, 1)));
    EXPECT_FALSE(back.geoms[2]); // an empty polygon is stored as a null shape

    // Text that cp949 cannot hold fails before anything is written.
    t.rows.set(0, 0, std::string_view("a\u00e9\u0101"));
    // DecodeError covers this direction as well: it is thrown when text cannot be put into the
    // chosen encoding, not only when bytes cannot be read.
    EXPECT_THROW(write_shapefile(dir / "bad.shp", t, {0}, Encoding::Cp949, ctx), DecodeError);
    // The text has to be encoded before the files are created. In the other order a failure would
    // leave a part of a shapefile behind.
    EXPECT_FALSE(fs::exists(dir / "bad.shp"));
    // Text longer than a dBASE field.
    t.rows.set(0, 0, std::string(300, 'x'));
    EXPECT_THROW(write_shapefile(dir / "long.shp", t, {0}, Encoding::Utf8, ctx), ShapefileError);
    // Row 7 does not exist in a table of three rows; an index out of range is reported as an error
    // of its own before it can reach the data.
    EXPECT_THROW(write_shapefile(dir / "row.shp", t, {7}, Encoding::Utf8, ctx), ShapefileError);
}

// Parcel layers go to disk without GDAL's per-row work: the files must be
// the very bytes GDAL's driver writes, rings turned, nulls and box included.
TEST(WriteShapefile, DirectFilesAreGdalsByteForByte)
{
    ScratchDir dir("direct");
    const GeosContext &ctx = geos();
    // Both rings run against the shapefile's convention of outer rings clockwise and holes
    // counter-clockwise: this outer ring runs counter-clockwise and the hole clockwise. The writer
    // has to turn both.
    const std::string clockwise_hole
        = "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))";
    const std::vector<FixtureColumn> columns = {{"NAME", ColumnType::Text, 0},
                                                {"N", ColumnType::Integer, 0},
                                                {"AREA", ColumnType::Real, 0},
                                                {"지번", ColumnType::Text, 0}};
    // Each row gets the same Korean text in its last column, so the encoded bytes and the field
    // width for non-ASCII text are compared in each file.
    const auto row = [](Value name, Value n, Value area, std::string wkt) {
        return FixtureRow {{std::move(name), std::move(n), std::move(area), std::string("1-2대")},
                           std::move(wkt)};
    };
    struct Case
    {
        std::string name;
        std::vector<FixtureRow> rows;
        // With 0 neither route may leave a .prj, which is why the loop compares the existence of
        // the files as well as their content.
        int epsg;
    };
    // The last ring of the second case crosses itself and its two halves cancel out: the signed
    // area is 0 + 1 - 1 + 0 = 0. It has no direction to go by, and the direct route must still
    // leave it as GDAL does.
    const std::vector<Case> cases = {
        {"null first, then the box takes in 0 0",
         {row(Value {}, Value {}, Value {}, ""),
          row(std::string("a"), std::int64_t {-7}, -2.5, square_wkt(100, 200, 5)),
          row(std::string("b"), std::int64_t {12345678901}, 1e12, "POLYGON EMPTY")},
         5186},
        {"holes either way round and a multipolygon",
         {row(std::string("가"), std::int64_t {1}, 0.1, clockwise_hole),
          row(std::string("나"), std::int64_t {2}, 625.0,
              "MULTIPOLYGON (((20 0, 20 5, 25 5, 25 0, 20 0)), ((30 0, 35 0, 35 5, 30 5, 30 0), "
              "(31 1, 32 1, 32 2, 31 2, 31 1)))"),
          row(std::string(""), Value {}, 3.0, "POLYGON ((0 0, 1 1, 0 1, 1 0, 0 0))")},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FeatureTable t = table_from_rows(columns, c.rows, c.epsg, ctx);
        std::vector<std::size_t> order(t.row_count());
        // Filling from the back gives the rows in reverse, {2, 1, 0} for three rows. In the first
        // case the empty polygon is then written first, as a null shape, so the file still begins
        // with a record without a box.
        std::iota(order.rbegin(), order.rend(), 0);
        for (const Encoding enc : {Encoding::Cp949, Encoding::Utf8}) {
            write_shapefile(dir / "direct.shp", t, order, enc, ctx);
            // The same table, order and encoding through GDAL's driver gives the reference. The
            // call above leaves the route to its default.
            write_shapefile(dir / "gdal.shp", t, order, enc, ctx, {}, WriteRoute::Gdal);
            for (const char *ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
                SCOPED_TRACE(ext);
                // file_text gives an empty string for a missing file, so equal contents alone
                // would not show that one route had left out a companion the other wrote.
                EXPECT_EQ(fs::exists(dir / (std::string("direct") + ext)),
                          fs::exists(dir / (std::string("gdal") + ext)));
                // The comparison sits inside EXPECT_TRUE so that a mismatch does not print two
                // binary files in full.
                EXPECT_TRUE(file_text(dir / (std::string("direct") + ext))
                            == file_text(dir / (std::string("gdal") + ext)));
            }
        }
    }

    // The cadastral layer as the cadastral offices hand it out, a million
    // parcels' worth of kinds in a few rows.
    const fs::path src = dir / "src.shp";
    // This table comes from read() and not from table_from_rows, so its column kinds and
    // geometries are those of a real file. The order given below skips rows and goes back and
    // forth.
    write_fixture(src, cadastral_layer(Encoding::Cp949, 5174, false, {"11000", "41000"}, 7));
    const FeatureTable t = read(src, Encoding::Cp949);
    write_shapefile(dir / "direct.shp", t, {6, 2, 0, 3}, Encoding::Cp949, ctx);
    write_shapefile(dir / "gdal.shp", t, {6, 2, 0, 3}, Encoding::Cp949, ctx, {}, WriteRoute::Gdal);
    for (const char *ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
        EXPECT_TRUE(file_text(dir / (std::string("direct") + ext))
                    == file_text(dir / (std::string("gdal") + ext)))
            << ext;
}

namespace {

// A cp949 layer of three parcels with a second text column OTHER.
FixtureLayer two_text_columns(const std::vector<std::pair<std::string, std::string>> &rows)
{
    FixtureLayer fx;
    fx.encoding = std::nullopt; // the bytes as given
    fx.columns = {{"NAME", ColumnType::Text, 20}, {"OTHER", ColumnType::Text, 20}};
    // Each pair becomes one parcel, so the number of parcels is that of the pairs. Unit squares at
    // steps of 2 lie at 0 to 1, 2 to 3 and so on and never touch.
    double x = 0;
    for (const auto &[name, other] : rows) {
        fx.rows.push_back({{name, other}, square_wkt(x, 0, 1)});
        x += 2;
    }
    return fx;
}

// Turns a literal of this source into cp949 bytes, for fixtures that store their strings as given.
// A row can then mix bytes of different encodings, which a fixture with one named encoding could
// not.
std::string cp949(const std::string &utf8)
{
    return encode_strict(utf8, Encoding::Cp949);
}

} // namespace

// "Auto" gives utf-8 only when every name and value decodes as UTF-8, and
// cp949 otherwise, also when the first rows happen to be valid UTF-8.
TEST(ReadShapefile, AutoIsUtf8OnlyWhenEveryTextIsUtf8)
{
    // "1천" in cp949 is 31 C3 B5, which is also UTF-8 ("1õ").
    ASSERT_EQ(cp949("1천"), "1\xc3\xb5");
    struct Case
    {
        const char *name;
        // NAME and OTHER of each row, as the bytes to be stored and not as readable text.
        std::vector<std::pair<std::string, std::string>> rows;
        // Which columns to keep. Two of the cases keep NAME alone and hide the deciding bytes in
        // OTHER, because the choice of encoding has to take in columns that are not returned.
        std::optional<std::vector<std::string>> keep;
        std::optional<Encoding> expected; // none: the read fails
        std::string first_name; // NAME of row 1 as read
    };
    // The cases differ in where the first byte that is not UTF-8 stands: in the first row, in a
    // later one, in a dropped column or nowhere. A later find has to change what was already read,
    // as with "1천", which must not stay "1õ".
    const Case cases[] = {
        {"cp949 with a UTF-8-valid first row",
         {{cp949("1천"), "a"}, {cp949("2-1대"), "b"}, {cp949("3임"), "c"}},
         std::nullopt,
         Encoding::Cp949,
         "1천"},
        {"cp949 with an ASCII first row",
         {{"12-1", "a"}, {"13", "b"}, {cp949("산7임"), "c"}},
         std::nullopt,
         Encoding::Cp949,
         "12-1"},
        {"cp949 decided by the first row",
         {{cp949("대"), "a"}},
         std::nullopt,
         Encoding::Cp949,
         "대"},
        {"UTF-8 throughout",
         {{"1천", "가"}, {"2-1대", "나"}, {"3임", "다"}},
         std::nullopt,
         Encoding::Utf8,
         "1천"},
        {"cp949 only in a column not kept",
         {{"1", "x"}, {"2", cp949("대")}},
         std::vector<std::string> {"NAME"},
         Encoding::Cp949,
         "1"},
        // C3 80 is UTF-8 ("À") but not cp949: once a later row is cp949,
        // the earlier value of a column not kept fails the file.
        {"UTF-8 then cp949, valid in neither as a whole",
         {{"1", "\xc3\x80"}, {cp949("대"), "y"}},
         std::vector<std::string> {"NAME"},
         std::nullopt,
         ""},
        {"not UTF-8 and not cp949",
         {{"ok", "a"}, {"\xa2\xe8", "b"}},
         std::nullopt,
         std::nullopt,
         ""},
    };
    ScratchDir dir("auto");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shp = dir / "auto.shp";
        write_fixture(shp, two_text_columns(c.rows));
        // No encoding is what asks for "Auto"; the one settled on comes back through the report.
        const ReadOptions opts {std::nullopt, false, c.keep, std::nullopt};
        ReadReport report;
        if (!c.expected) {
            try {
                read_shapefile(shp, opts, geos(), &report);
                FAIL() << "read";
            } catch (const ShapefileTextError &e) {
                // Once UTF-8 is ruled out the file is held to cp949, so that is the encoding the
                // error names. The row is only bounded: one case fails on its first row, the other
                // on its second.
                EXPECT_EQ(e.encoding, Encoding::Cp949);
                EXPECT_GE(e.row, 1u);
            }
            continue;
        }
        const FeatureTable t = read_shapefile(shp, opts, geos(), &report);
        EXPECT_EQ(report.encoding, *c.expected);
        ASSERT_EQ(t.row_count(), c.rows.size());
        EXPECT_EQ(text_at(t, 0, "NAME"), c.first_name);
        // The table holds what reading in the found encoding gives.
        const FeatureTable direct
            = read_shapefile(shp, ReadOptions {*c.expected, false, c.keep, std::nullopt}, geos());
        EXPECT_EQ(t.rows, direct.rows);
        EXPECT_EQ(t.columns, direct.columns);
        // The first row alone decides only what it can see.
        const FeatureTable first
            = read_shapefile(shp, ReadOptions {std::nullopt, true, c.keep, std::nullopt}, geos());
        EXPECT_EQ(first.row_count(), 1u);
    }

    // Column names that are not UTF-8 decide at once.
    FixtureLayer named;
    // The only value is ASCII, so nothing but the column name can rule out UTF-8.
    named.encoding = Encoding::Cp949;
    named.columns = {{"지번", ColumnType::Text, 20}};
    named.rows = {{{std::string("1")}, square_wkt(0, 0, 1)}};
    write_fixture(dir / "named.shp", named);
    ReadReport report;
    const FeatureTable t = read_shapefile(
        dir / "named.shp", ReadOptions {std::nullopt, false, std::nullopt, std::nullopt}, geos(),
        &report);
    EXPECT_EQ(report.encoding, Encoding::Cp949);
    EXPECT_EQ(t.columns, std::vector<std::string> {"지번"});
}

// Coordinates that the geometry steps cannot work with, or that lie far
// outside what the reference system allows, fail the file naming the row,
// before any geometry operation. (Found by fuzzing: subnormal coordinates
// crashed the simplification, NaN and huge ones made it run for ever.)
TEST(ReadShapefile, ImplausibleCoordinatesFailNamingTheRow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Below the smallest normal double, about 2.2e-308, so it is stored with reduced precision.
    // The last case uses 1e-300, which is tiny but still normal and has to pass.
    const double subnormal = 1e-312;
    struct Case
    {
        const char *name;
        int epsg;
        // A system chosen by the user takes the place of the declared one, and the limits for
        // coordinates must then be those of the chosen system.
        std::optional<std::string> chosen;
        double x, y; // given to every point of row 2
        bool fails;
        // Counted from 1 as in the message, while set_shp_point counts records from 0: record 1 of
        // the file is row 2 here.
        std::size_t row = 2; // the row that fails
    };
    const Origin o = korea_origin(5186);
    // The two cases with a chosen system mirror each other. Metres under a .prj in degrees pass
    // when EPSG:5186 is chosen. Metres read as degrees fail in every row, so the first row is
    // named and not the one that was altered.
    const Case cases[] = {
        {"NaN", 5186, std::nullopt, o.x, nan, true},
        {"infinity", 0, std::nullopt, inf, o.y, true},
        {"subnormal", 0, std::nullopt, subnormal, subnormal, true},
        {"y = 1e300 in metres", 5186, std::nullopt, o.x, 1e300, true},
        {"1e111 without a system", 0, std::nullopt, 1e111, o.y, true},
        {"metres declared as degrees", 4326, std::nullopt, o.x, o.y, true},
        {"latitude past the pole", 4326, std::nullopt, 127.0, 90.5, true},
        {"metres in a chosen projected system", 4326, std::string("EPSG:5186"), o.x, o.y, false},
        {"degrees chosen for metres", 5186, std::string("EPSG:4326"), o.x, o.y, true, 1},
        {"longitude in 0..360", 4326, std::nullopt, 200.0, -45.0, false},
        {"metres far out but plausible", 5186, std::nullopt, 4e7, -2e7, false},
        {"tiny but normal without a system", 0, std::nullopt, 1e-300, 0.0, false},
    };
    ScratchDir dir("coords");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureLayer fx;
        fx.epsg = c.epsg;
        fx.columns = {{"NAME", ColumnType::Text, 5}};
        // The ordinary rows must be plausible in the declared system, or they would fail before
        // row 2. Without a system the metres of 5186 serve.
        const Origin around = korea_origin(c.epsg == 4326 ? 4326 : 5186);
        for (int i = 0; i < 3; ++i)
            fx.rows.push_back({{std::string("r")}, square_wkt(around.x, around.y, around.unit)});
        const fs::path shp = dir / "coords.shp";
        write_fixture(shp, fx);
        // A square is stored as five points, the first repeated at the end. All five get the same
        // position, so the ring stays closed; it has no area, and where the coordinates are
        // plausible the row is still counted.
        for (std::size_t p = 0; p < 5; ++p)
            set_shp_point(shp, 1, p, c.x, c.y);
        const ReadOptions opts {Encoding::Utf8, false, std::nullopt, c.chosen};
        if (!c.fails) {
            EXPECT_EQ(read_shapefile(shp, opts, geos()).row_count(), 3u);
            continue;
        }
        try {
            read_shapefile(shp, opts, geos());
            FAIL() << "read";
        } catch (const ShapefileError &e) {
            const std::string msg = e.what();
            EXPECT_EQ(e.row, c.row);
            // rfind with position 0 finds the text only at the very start, so the message must
            // open with the file name and the row.
            EXPECT_EQ(msg.rfind("'coords.shp' " + std::to_string(c.row) + "행: ", 0), 0u) << msg;
            // Wrong coordinates often mean a wrong reference system, so the line has to send the
            // user to that choice.
            EXPECT_NE(msg.find("좌표계 선택을 확인하세요"), std::string::npos) << msg;
        }
    }
}

// GDAL reads as many rows as the .shx lists and takes a missing or damaged
// .dbf as no attributes; each of these fails with its own line instead.
TEST(ReadShapefile, FilesThatDisagreeFail)
{
    struct Case
    {
        const char *name;
        // Applied to a sound layer that has just been written; it gets the path of the .shp and
        // finds the companion it alters through part().
        std::function<void(const fs::path &)> damage;
        const char *says;
    };
    auto part = [](const fs::path &shp, const char *ext) {
        fs::path p = shp;
        p.replace_extension(ext);
        return p;
    };
    // The .shp and .shx keep lengths and offsets with the highest byte first, the .dbf with the
    // lowest first. This turns le_bytes round for the former: 50 becomes 00 00 00 32.
    auto be_bytes = [](std::uint64_t v) {
        const std::string le = le_bytes(v, 4);
        return std::string(le.rbegin(), le.rend());
    };
    // Where the .shx says record `r` (from 0) starts in the .shp, in bytes.
    auto shx_offset = [&](const fs::path &shp, std::size_t r) {
        // After a header of 100 bytes the .shx has 8 bytes per record: the offset and the content
        // length, 4 bytes each, counted in 16-bit words. The first record has offset 50, which is
        // byte 100 of the .shp.
        const std::string shx = file_text(part(shp, ".shx"));
        std::uint64_t words = 0;
        // Through unsigned char a byte of 80 or more stays positive; as a signed char it would
        // fill the higher bits with ones and spoil the offset.
        for (std::size_t i = 0; i < 4; ++i)
            words = (words << 8) | static_cast<unsigned char>(shx.at(100 + 8 * r + i));
        return words * 2;
    };
    // In the .dbf the record count is at byte 4, the header length at 8, and the width of the
    // first field at 32 + 16. Setting that width from 19 to 3 makes a record add up to 64 bytes
    // while the header still says 80.
    const Case cases[] = {
        {".dbf with fewer records than shapes",
         [&](const fs::path &shp) { patch_file(part(shp, ".dbf"), 4, le_bytes(5, 4)); },
         "도형 수와 속성 행 수가 다릅니다 (.shp/.shx 6개, .dbf 5개)"},
        {".dbf with more records than shapes",
         [&](const fs::path &shp) { patch_file(part(shp, ".dbf"), 4, le_bytes(7, 4)); },
         "속성 파일(.dbf)이 손상되었습니다: 파일이 잘렸습니다"},
        {"missing .dbf", [&](const fs::path &shp) { fs::remove(part(shp, ".dbf")); },
         "속성 파일(.dbf)이 없습니다"},
        {"a field width that does not add up",
         [&](const fs::path &shp) { patch_file(part(shp, ".dbf"), 32 + 16, le_bytes(3, 1)); },
         "속성 파일(.dbf)이 손상되었습니다: 열 너비의 합"},
        {"descriptors without their end mark",
         [&](const fs::path &shp) {
             // The five descriptors of 32 bytes follow a header of 32, so the end mark is at byte
             // 192. A blank there leaves the list of columns without an end.
             const std::uint64_t end = 32 + 32 * 5;
             patch_file(part(shp, ".dbf"), end, " ");
         },
         "속성 파일(.dbf)이 손상되었습니다"},
        {"header length shorter than the descriptors",
         [&](const fs::path &shp) { patch_file(part(shp, ".dbf"), 8, le_bytes(32 + 32 * 2, 2)); },
         "속성 파일(.dbf)이 손상되었습니다"},
        {".shx listing fewer shapes than the .shp holds",
         [&](const fs::path &shp) {
             const fs::path shx = part(shp, ".shx");
             // Takes away the last entry of 8 bytes, which leaves 140 of the 148 bytes.
             const std::uintmax_t size = fs::file_size(shx) - 8;
             fs::resize_file(shx, size);
             // The header's file length (big-endian, in 16-bit words) follows.
             std::string words = le_bytes(size / 2, 4);
             patch_file(shx, 24, std::string(words.rbegin(), words.rend()));
         },
         ".shp와 .shx가 맞지 않습니다"},
        {"missing .shx", [&](const fs::path &shp) { fs::remove(part(shp, ".shx")); }, ".shx"},
        // Found by fuzzing: GDAL counts by the .shx header and read no row at all.
        {".shx header declaring fewer records than it holds",
         [&](const fs::path &shp) {
             const std::string words = le_bytes(50, 4); // the header alone
             patch_file(part(shp, ".shx"), 24, std::string(words.rbegin(), words.rend()));
         },
         "색인 파일(.shx)"},
        // The records start one byte after the descriptors' end: every value
        // would be read one byte off ("1-11도" as "-11도").
        {".dbf header length one byte beyond the descriptors",
         [&](const fs::path &shp) {
             // The proper length is 32 + 160 + 1 = 193; this stores 194. The record length and the
             // fields stay right, so only the header length gives the fault away.
             patch_file(part(shp, ".dbf"), 8, le_bytes(32 + 32 * 5 + 2, 2));
         },
         "속성 파일(.dbf)이 손상되었습니다: 헤더 길이(194바이트)가 열 정의가 끝나는 "
         "곳(193바이트)과 "
         "맞지 않아"},
        {"eight bytes inserted into the .shp before the third shape",
         [&](const fs::path &shp) {
             // The .shx is left alone, so its first two entries still fit. From the third on they
             // point 8 bytes ahead of the moved record, and the message has to name that one.
             std::string bytes = file_text(shp);
             bytes.insert(shx_offset(shp, 2), 8, '\0');
             std::ofstream(shp, std::ios::binary | std::ios::trunc) << bytes;
         },
         ".shp와 .shx가 3번째 도형부터 맞지 않습니다"},
        {"a .shx entry pointing at another shape",
         [&](const fs::path &shp) {
             // shx_offset gives bytes and the file wants words, hence the division. Entry 4 then
             // points at the proper start of a record, but at that of shape 2, so a test for a
             // readable record header alone would not notice.
             patch_file(part(shp, ".shx"), 100 + 8 * 3, be_bytes(shx_offset(shp, 1) / 2));
         },
         ".shp와 .shx가 4번째 도형부터 맞지 않습니다 (.shx가 가리키는"},
        {"a .shx entry with another content length",
         [&](const fs::path &shp) { patch_file(part(shp, ".shx"), 100 + 8 * 1 + 4, be_bytes(8)); },
         ".shp와 .shx가 2번째 도형부터 맞지 않습니다"},
        {"a .shx entry pointing past the end of the .shp",
         [&](const fs::path &shp) {
             // The size of the .shp in words is the first offset behind its last byte, the
             // smallest that can no longer hold a record.
             patch_file(part(shp, ".shx"), 100 + 8 * 2, be_bytes(fs::file_size(shp) / 2));
         },
         ".shp와 .shx가 3번째 도형부터 맞지 않습니다 (.shx가 가리키는"},
        {"unreadable .prj",
         [&](const fs::path &shp) {
             std::ofstream(part(shp, ".prj"), std::ios::trunc) << "PROJCS[\"broken";
         },
         "좌표계 파일(.prj)을 읽을 수 없습니다"},
    };
    ScratchDir dir("disagree");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shp = dir / "parcels.shp";
        // Writes a sound layer again for every case, so that a damaged or removed companion of the
        // case before does not carry over.
        write_fixture(shp, cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 6));
        c.damage(shp);
        try {
            read(shp, Encoding::Utf8);
            ADD_FAILURE() << "read"; // the other cases still run
        } catch (const ShapefileError &e) {
            const std::string msg = e.what();
            // Every message must begin with the quoted file name, whichever companion is at fault.
            EXPECT_EQ(msg.rfind("'parcels.shp'", 0), 0u) << msg;
            EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        }
    }

    // A reference system chosen by the user stands in for a damaged .prj.
    const fs::path shp = dir / "parcels.shp";
    write_fixture(shp, cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 6));
    // The same broken text as in the last case, which fails there. The difference is the chosen
    // system below: the .prj is then not needed, and the table reports the choice.
    std::ofstream(part(shp, ".prj"), std::ios::trunc) << "PROJCS[\"broken";
    const FeatureTable t = read_shapefile(
        shp, ReadOptions {Encoding::Utf8, false, std::nullopt, std::string("EPSG:5186")}, geos());
    EXPECT_EQ(t.row_count(), 6u);
    EXPECT_EQ(t.crs, std::string("EPSG:5186"));
}

// Bytes put into or cut out of the record area shift every later value
// ("40-5대" read as "0540-5대"): the size and the deletion marks tell, and
// the line names the first record whose mark is wrong.
TEST(ReadShapefile, ShiftedDbfRecordsFailNamingTheFirst)
{
    // The header of 32 bytes, five descriptors of 32 and the end mark: 193 bytes before the first
    // record.
    const std::size_t header_length = 32 + 32 * 5 + 1;
    // One byte for the deletion mark and then the widths of the five columns, 80 bytes in all. Six
    // records and the end mark make the file 193 + 480 + 1 = 674 bytes long.
    const std::size_t record_length = 1 + 19 + 30 + 1 + 5 + 24;
    // Where the JIBUN value of record `r` (from 0) starts.
    const auto jibun_at = [&](std::size_t r) { return header_length + r * record_length + 1 + 19; };
    struct Case
    {
        const char *name;
        // Works on the content of the .dbf in memory, which is written back afterwards; the header
        // keeps announcing six records of 80 bytes.
        std::function<void(std::string &)> damage;
        const char *says; // empty: read as it is
        // The row the error must name, counted from 1; 0 where the fault belongs to no single
        // record.
        std::size_t row;
        // Found by the walk over every mark, which a look at the first row leaves out.
        bool whole_read_only = false;
    };
    // A byte put into record 3 leaves its mark alone and moves that of record 4, so the shift
    // began one before the first wrong mark. Two bytes less leave 672, under the 673 that header
    // and records need; without the end mark exactly 673 remain, which is accepted.
    const Case cases[] = {
        {"a byte put into the third record", [&](std::string &b) { b.insert(jibun_at(2), "0"); },
         "크기(675바이트)가 헤더의 행 6개 × 80바이트와 맞지 않습니다 (끝 표시까지 674바이트여야 "
         "합니다); 3번째 행부터 값이 밀려 읽힙니다",
         3},
        {"two bytes cut out of the second record", [&](std::string &b) { b.erase(jibun_at(1), 2); },
         "파일이 잘렸습니다", 2},
        {"a byte put into the fifth record", [&](std::string &b) { b.insert(jibun_at(4), "0"); },
         "5번째 행부터 값이 밀려 읽힙니다", 5},
        {"a deletion mark that is neither blank nor '*'",
         [&](std::string &b) { b[header_length + 4 * record_length] = 'x'; },
         "5번째 행의 삭제 표시가 공백도 '*'도 아니어서", 5, true},
        {"bytes after the end mark", [&](std::string &b) { b += "\x1a\x1a"; },
         "끝 표시까지 674바이트여야", 0},
        {"another byte in place of the end mark", [&](std::string &b) { b.back() = ' '; },
         "크기(674바이트)", 0},
        {"without the end mark", [&](std::string &b) { b.pop_back(); }, "", 0},
        {"as written", [](std::string &) {}, "", 0},
    };
    ScratchDir dir("shifted");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shp = dir / "parcels.shp";
        write_fixture(shp, cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 6));
        fs::path dbf = shp;
        dbf.replace_extension(".dbf");
        std::string bytes = file_text(dbf);
        // Guards the offsets worked out above. If the layer got other columns or widths, the test
        // would stop here and not damage the wrong bytes.
        ASSERT_EQ(bytes.size(), header_length + 6 * record_length + 1);
        ASSERT_EQ(bytes.back(), '\x1a');
        c.damage(bytes);
        std::ofstream(dbf, std::ios::binary | std::ios::trunc) << bytes;
        // A wrong size shows without reading the records, so the look at the first row must fail
        // as well. Only a wrong mark in a file of the right size may escape it.
        for (const bool first_row_only : {false, true}) {
            SCOPED_TRACE(first_row_only ? "first row" : "every row");
            try {
                const FeatureTable t = read(shp, Encoding::Utf8, first_row_only);
                // Getting this far is right for a case without a message, and for a first-row read
                // of a fault that only the walk over the marks can find.
                EXPECT_TRUE(std::string(c.says).empty() || (first_row_only && c.whole_read_only))
                    << "read";
                EXPECT_EQ(t.row_count(), first_row_only ? 1u : 6u);
            } catch (const ShapefileError &e) {
                const std::string msg = e.what();
                EXPECT_EQ(msg.rfind("'parcels.shp'의 속성 파일(.dbf)이 손상되었습니다: ", 0), 0u)
                    << msg;
                // Searching for an empty text always succeeds, so without this line a case that
                // ought to be read could fail and pass unnoticed.
                EXPECT_NE(std::string(c.says), "") << msg;
                EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
                EXPECT_NE(msg.find("원본 자료를 다시 받아 보세요"), std::string::npos) << msg;
                EXPECT_EQ(e.row, c.row);
                // With row 0 the message names no record, so there is none to look for.
                if (c.row > 0) {
                    EXPECT_NE(msg.find(std::to_string(c.row) + "번째 행"), std::string::npos)
                        << msg;
                }
            }
        }
    }

    // Text alone, padded with blanks: a shifted mark may land on a blank, and
    // the line names the records the shift began in.
    FixtureLayer text;
    text.epsg = 5186;
    text.columns = {{"NAME", ColumnType::Text, 10}};
    // Squares of 20 metres at steps of 30, so the four parcels lie apart and the fault in the .dbf
    // is the only one.
    const Origin o = korea_origin(5186);
    for (int r = 0; r < 4; ++r)
        text.rows.push_back(
            {{std::string(1, static_cast<char>('a' + r))}, square_wkt(o.x + 30.0 * r, o.y, 20)});
    const fs::path shp = dir / "names.shp";
    write_fixture(shp, text);
    fs::path dbf = shp;
    dbf.replace_extension(".dbf");
    // A record here is a mark and 10 characters, one letter and nine blanks. The byte put in moves
    // the later marks by one, and a padding blank takes the place of each. All marks look right,
    // so the size alone betrays the shift.
    std::string bytes = file_text(dbf);
    bytes.insert(32 + 32 + 1 + 11 + 1, "0"); // into the second record's value
    std::ofstream(dbf, std::ios::binary | std::ios::trunc) << bytes;
    try {
        read(shp, Encoding::Utf8);
        ADD_FAILURE() << "read";
    } catch (const ShapefileError &e) {
        EXPECT_NE(
            std::string(e.what()).find("; 2번째에서 4번째 사이의 한 행부터 값이 밀려 읽힙니다"),
            std::string::npos)
            << e.what();
        // Where the message can give only a range, the row of the error is the first in it.
        EXPECT_EQ(e.row, 2u);
    }
}

// Sound files with nothing this program converts say so, instead of failing
// without a reason or being called damaged; a look at the columns still sees
// those of a file without rows.
TEST(ReadShapefile, FilesWithNothingToConvertSayWhy)
{
    struct Case
    {
        const char *name;
        // Builds the layer anew on each call, so the cases share nothing.
        std::function<FixtureLayer()> layer;
        // Runs after the files are written, for states the fixture writer is not asked to produce,
        // such as deletion marks.
        std::function<void(const fs::path &)> edit;
        const char *says;
        // True where a look at the first row must return the columns although there is no row to
        // go with them; false where it has to fail like the full read.
        bool columns_seen;
    };
    const auto no_edit = [](const fs::path &) {};
    const std::size_t header_length = 32 + 32 * 5 + 1;
    const std::size_t record_length = 1 + 19 + 30 + 1 + 5 + 24;
    const Case cases[] = {
        {"no records", [] { return cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 0); },
         no_edit,
         "'parcels.shp'에는 행이 없습니다 (도형과 속성 행이 0개). 지도로 만들 것이 없으니 자료가 "
         "담긴 셰이프파일을 고르세요.",
         true},
        {"every record marked deleted",
         [] { return cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2); },
         [&](const fs::path &shp) {
             fs::path dbf = shp;
             dbf.replace_extension(".dbf");
             // Each record begins with its deletion mark, so the two lie at 193 and 193 + 80 =
             // 273. '*' means deleted, and the record stays in the file.
             patch_file(dbf, header_length, "*");
             patch_file(dbf, header_length + record_length, "*");
         },
         "'parcels.shp'에는 행이 없습니다 (행 2개가 모두 삭제 표시됨)", true},
        {"patches of a 3D model",
         [] {
             FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 2);
             fx.shape = FixtureShape::MultiPatch;
             for (FixtureRow &r : fx.rows)
                 r.wkt = "MULTIPOLYGON Z (((198000 551900 0, 198000 551920 5, 198020 551920 5, "
                         "198020 551900 0, 198000 551900 0)))";
             return fx;
         },
         no_edit,
         "'parcels.shp'의 도형 종류는 멀티패치(MultiPatch, 3차원 면 조각)로, 이 프로그램이 "
         "변환하는 종류가 아닙니다",
         false},
    };
    ScratchDir dir("nothing");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shp = dir / "parcels.shp";
        write_fixture(shp, c.layer());
        c.edit(shp);
        for (const bool first_row_only : {false, true}) {
            SCOPED_TRACE(first_row_only ? "first row" : "every row");
            try {
                const FeatureTable t = read(shp, Encoding::Utf8, first_row_only);
                // Only the first-row look at a file whose columns can be seen may come back with a
                // table; the line in the handler below demands the reverse.
                EXPECT_TRUE(first_row_only && c.columns_seen) << "read";
                EXPECT_EQ(t.columns, kCadastralColumns);
            } catch (const ShapefileError &e) {
                const std::string msg = e.what();
                EXPECT_FALSE(first_row_only && c.columns_seen) << msg;
                EXPECT_EQ(msg.rfind(c.says, 0), 0u) << msg;
                // The Korean word for damage must not appear: these files are sound and only hold
                // nothing to convert.
                EXPECT_EQ(msg.find("손상"), std::string::npos) << msg;
            }
        }
    }
}

// Rings as the .shp stores them, read as they lie. Some tools write outer
// rings counter-clockwise and holes clockwise; GDAL then took the hole for
// the outer ring and the outer ring for its hole, and the parcel vanished:
// the rings are put together by nesting instead. A ring without area (its
// points on one line) vanished with its row in GEOS's repair: it is left
// out, and a row left with nothing keeps its label point. Both are counted.
TEST(ReadShapefile, RingsAreReadAsTheyLie)
{
    using Ring = std::vector<std::pair<double, double>>;
    const Origin o = korea_origin(5186);
    // Points (x, y) metres off the origin.
    const auto ring = [&](Ring r) {
        // The ring was passed by value, so the shift changes the lambda's own copy and the lists
        // in the cases can be written in small numbers.
        for (auto &[px, py] : r) {
            px += o.x;
            py += o.y;
        }
        return r;
    };
    // A square ring from (x, y) with side s.
    const auto square = [&](double x, double y, double s, bool clockwise) {
        // From the lower left corner up, right, down and back, which is clockwise. Reversing the
        // points gives the other direction and keeps the ring closed. The origin is added here
        // already, so a result must not go through ring() again.
        Ring r = {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}};
        if (!clockwise)
            std::reverse(r.begin(), r.end());
        return ring(r);
    };
    // These rings have points but enclose nothing. The spike runs from 0 to 40 and back through
    // 10, so the middle of its extent is (0, 20); for the slope it is (20, 10), and for the dot
    // the point itself.
    const Ring spike = ring({{0, 0}, {0, 40}, {0, 10}, {0, 0}});
    const Ring slope = ring({{0, 0}, {20, 10}, {40, 20}, {20, 10}, {0, 0}});
    const Ring dot = ring({{5, 5}, {5, 5}, {5, 5}, {5, 5}});
    // What is left of a row of rings without area: its label point.
    const auto point = [&](double x, double y) { return ring({{x, y}, {x, y}, {x, y}, {x, y}}); };
    struct Case
    {
        const char *name;
        std::vector<Ring> rings; // as stored
        // The direction of these rings plays no part, since both sides are normalised before they
        // are compared. What counts is which ring is a hole of which.
        std::vector<std::vector<Ring>> read; // polygons: the outer ring, then its holes
        // Expected value of rings_turned. It is 0 for the two parts side by side although both run
        // counter-clockwise.
        std::size_t turned;
        std::size_t without_area;
    };
    // The bow tie has a signed area of 0 - 100 + 100 + 0 = 0, yet it must not be counted as a ring
    // without area. A spike beside a real part simply goes; it leaves a label point only where
    // nothing else remains in the row.
    const Case cases[] = {
        {"outer ring counter-clockwise, hole clockwise",
         {square(0, 0, 100, false), square(20, 20, 10, true)},
         {{square(0, 0, 100, true), square(20, 20, 10, true)}},
         2,
         0},
        {"an island in the hole, every ring turned",
         {square(0, 0, 100, false), square(20, 20, 50, true), square(30, 30, 10, false)},
         {{square(0, 0, 100, true), square(20, 20, 50, true)}, {square(30, 30, 10, true)}},
         3,
         0},
        {"as a shapefile stores them",
         {square(0, 0, 100, true), square(20, 20, 10, false)},
         {{square(0, 0, 100, true), square(20, 20, 10, true)}},
         0,
         0},
        // GDAL gives two polygons, one over the other.
        {"both counter-clockwise, the hole inside",
         {square(0, 0, 100, false), square(20, 20, 10, false)},
         {{square(0, 0, 100, true), square(20, 20, 10, true)}},
         1,
         0},
        {"two parts side by side, both counter-clockwise",
         {square(0, 0, 10, false), square(50, 0, 10, false)},
         {{square(0, 0, 10, true)}, {square(50, 0, 10, true)}},
         0,
         0},
        {"a line out and back", {spike}, {{point(0, 20)}}, 0, 1},
        {"a sloping line out and back", {slope}, {{point(20, 10)}}, 0, 1},
        {"one point repeated", {dot}, {{point(5, 5)}}, 0, 1},
        {"a hole without area",
         {square(0, 0, 100, true), ring({{20, 20}, {30, 20}, {20, 20}, {20, 20}})},
         {{square(0, 0, 100, true)}},
         0,
         1},
        {"a part without area beside one with",
         {square(50, 0, 10, true), spike},
         {{square(50, 0, 10, true)}},
         0,
         1},
        {"a bow tie has area",
         {ring({{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}})},
         {{ring({{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}})}},
         0,
         0},
    };
    const auto wkt_of = [](const std::vector<std::vector<Ring>> &polygons, bool multi) {
        std::ostringstream out;
        // 17 significant digits are enough to get the same double back from the text, so the large
        // coordinates do not shift by rounding.
        out.precision(17);
        // A multipolygon needs one more pair of brackets round its parts than a polygon, which is
        // opened here and closed at the end.
        out << (multi ? "MULTIPOLYGON (" : "POLYGON ");
        for (std::size_t p = 0; p < polygons.size(); ++p) {
            out << (p ? ", (" : "(");
            for (std::size_t r = 0; r < polygons[p].size(); ++r) {
                out << (r ? ", (" : "(");
                const Ring &points = polygons[p][r];
                for (std::size_t i = 0; i < points.size(); ++i)
                    out << (i ? ", " : "") << points[i].first << ' ' << points[i].second;
                out << ')';
            }
            out << ')';
        }
        out << (multi ? ")" : "");
        return out.str();
    };
    ScratchDir dir("as_they_lie");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // GDAL writes a polygon of as many rings and points, apart; the
        // points are then put back as the case stores them.
        std::vector<std::vector<Ring>> apart;
        for (const Ring &r : c.rings) {
            Ring stand_in = square(0, 0, 1, true);
            stand_in.resize(r.size(), stand_in.back());
            stand_in.back() = stand_in.front();
            apart.push_back({stand_in});
        }
        FixtureLayer fx;
        fx.epsg = 5186;
        fx.columns = {{"NAME", ColumnType::Text, 10}};
        // The first row is an ordinary parcel, so the record to alter is number 1 and the counts
        // below come from that one alone.
        fx.rows = {{{std::string("a")}, square_wkt(o.x, o.y, 5)},
                   {{std::string("b")}, wkt_of(apart, true)}};
        const fs::path shp = dir / "rings.shp";
        write_fixture(shp, fx);
        // Points are numbered through the whole record and not afresh for each ring, so the
        // counter runs on from one ring to the next.
        std::size_t at = 0;
        for (const Ring &r : c.rings) {
            for (const auto &[x, y] : r)
                set_shp_point(shp, 1, at++, x, y);
        }
        ReadReport report;
        const FeatureTable t = read_shapefile(shp, ReadOptions {}, geos(), &report);
        ASSERT_EQ(t.row_count(), 2u);
        // The expected WKT is a multipolygon only where the case gives more than one polygon,
        // because nesting may join several stored rings into a single one.
        EXPECT_EQ(normal_wkt(t, 1), normal_wkt(wkt_of(c.read, c.read.size() > 1)));
        EXPECT_EQ(report.rings_turned, c.turned);
        EXPECT_EQ(report.rings_without_area, c.without_area);
    }
}

TEST(ReadShapefile, RecordsMarkedDeletedAreLeftOut)
{
    ScratchDir dir("deleted");
    const fs::path shp = dir / "parcels.shp";
    write_fixture(shp, cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 3));
    fs::path dbf = shp;
    dbf.replace_extension(".dbf");
    const std::uint16_t header_length = 32 + 32 * 5 + 1;
    const std::uint16_t record_length = 1 + 19 + 30 + 1 + 5 + 24;
    // At 193 + 80 = 273, the mark of the second of three records.
    patch_file(dbf, header_length + record_length, "*"); // the second record
    const FeatureTable t = read(shp, Encoding::Utf8);
    ASSERT_EQ(t.row_count(), 2u);
    // The third record moves up to index 1. The table has no gap for the deleted row, and its
    // shape has to be left out along with its values or later parcels would get their neighbour's
    // text.
    EXPECT_EQ(text_at(t, 1, "JIBUN"), "산26-3임");
}

TEST(ReadShapefile, RowsWithoutGeometryAreCounted)
{
    ScratchDir dir("no_geometry");
    FixtureLayer fx = cadastral_layer(Encoding::Utf8, 5186, false, {"11000"}, 5);
    fx.rows[1].wkt.clear(); // null shape
    fx.rows[3].wkt = "POLYGON EMPTY";
    const fs::path shp = dir / "parcels.shp";
    write_fixture(shp, fx);
    // Rows 1 and 3 are null shapes, while this record still says polygon and has nothing in it. It
    // must be counted with them, which makes the three expected below.
    set_shp_counts(shp, 4, 0, 0); // a polygon record with no parts and no points
    // Row 3's ring ends beside its first point instead of on it.
    const Origin o = korea_origin(5186);
    // Point 4 is the last of the five. Parcels stand 25 metres apart, so it moves to x = 60 from
    // the origin and the ring stays open on disk.
    set_shp_point(shp, 2, 4, o.x + 2 * 25 + 10, o.y);
    ReadReport report;
    const FeatureTable t = read_shapefile(
        shp, ReadOptions {Encoding::Utf8, false, std::nullopt, std::nullopt}, geos(), &report);
    ASSERT_EQ(t.row_count(), 5u);
    EXPECT_EQ(report.rows_without_geometry, 3u);
    EXPECT_EQ(report.rings_closed, 1u);
    // Closed as before: the point beside the start stays, the start follows.
    const GeomPtr polygon = t.geoms.at(2).to_geos(geos());
    // The exterior ring belongs to the polygon: it must not be destroyed on its own, and `polygon`
    // has to live as long as it is used.
    const GEOSGeometry *ring = GEOSGetExteriorRing_r(geos().handle(), polygon.get());
    ASSERT_NE(ring, nullptr);
    // The five stored points and the start repeated once more to close the ring.
    EXPECT_EQ(GEOSGeomGetNumPoints_r(geos().handle(), ring), 6);
    EXPECT_EQ(GEOSisClosed_r(geos().handle(), ring), 1);
    EXPECT_EQ(report.encoding, Encoding::Utf8);
    // Row 4 has lost its geometry but keeps its attributes, so it remains in the table at its
    // place.
    EXPECT_EQ(Value {text_at(t, 4, "JIBUN")}, fx.rows[4].values[1]);
}

// A large file is read on several threads, each with its own handle on the
// file: the table, the report and the failures are those of one thread.
TEST(ReadShapefile, ReadOnThreadsIsReadInOne)
{
    ScratchDir dir("pieces");
    const Origin o = korea_origin(5186);
    const std::size_t n = 20000; // three pieces and a bit
    struct Case
    {
        const char *name;
        std::optional<Encoding> chosen;
        std::size_t korean_row; // the one row with cp949 text; n: none
        std::size_t bad_row; // a row with a coordinate far out; n: none
    };
    // In the first case the earlier pieces see nothing but ASCII and have no reason to leave
    // UTF-8; the find in row 17500 must still decide for the whole file. The last case has its
    // fault in a middle piece, so threads finish in no helpful order.
    const Case cases[] = {
        {"Auto, cp949 text in the last piece", std::nullopt, 17500, n},
        {"Auto, all ASCII", std::nullopt, n, n},
        {"chosen cp949", Encoding::Cp949, 3, n},
        {"a fault in the second piece", Encoding::Cp949, 3, 12000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureLayer fx;
        fx.encoding = std::nullopt; // the bytes as given
        fx.epsg = 5186;
        fx.columns = {{"JIBUN", ColumnType::Text, 10}, {"OTHER", ColumnType::Text, 10}};
        for (std::size_t i = 0; i < n; ++i) {
            // The other rows hold their own number, so a piece put together in the wrong order
            // shows in the texts. B0 cannot begin a UTF-8 character, so a single row is enough to
            // rule UTF-8 out.
            const std::string jibun = i == c.korean_row ? "\xB0\xA1 1" : std::to_string(i);
            const std::size_t column = i % 100;
            const std::size_t grid_row = i / 100;
            // Rows 5, 1002, 1999 and so on get no shape, 21 of them spread over the file, so the
            // count in the report has to be summed over the pieces. The row with the bad
            // coordinate is not among them and has points to alter.
            const std::string wkt = i % 997 == 5
                ? std::string()
                : square_wkt(o.x + double(column) * 30, o.y + double(grid_row) * 30, 20);
            fx.rows.push_back({{jibun, std::string("x")}, wkt});
        }
        const fs::path shp = dir / "pieces.shp";
        write_fixture(shp, fx);
        if (c.bad_row < n) {
            for (std::size_t p = 0; p < 5; ++p)
                set_shp_point(shp, c.bad_row, p, o.x, 1e300);
        }
        std::vector<std::string> outcomes;
        for (unsigned threads : {1u, 3u}) {
            ReadOptions opts;
            opts.encoding = c.chosen;
            opts.keep_columns = std::vector<std::string> {"JIBUN"};
            opts.threads = threads;
            std::size_t last_done = 0;
            // The hook is told how many rows are done. Keeping the last number shows whether
            // progress reached the end of the file.
            opts.between_rows = [&](std::size_t done, std::size_t) { last_done = done; };
            std::string outcome;
            try {
                ReadReport report;
                const FeatureTable t = read_shapefile(shp, opts, geos(), &report);
                // Everything the two reads must agree on goes into one string: the counts, the
                // encoding, each text and each coordinate, in row order. A failure gives its row
                // and message, so failed reads are compared the same way.
                outcome = "rows " + std::to_string(t.row_count()) + ", without geometry "
                    + std::to_string(report.rows_without_geometry) + ", encoding "
                    + std::string(encoding_label(report.encoding));
                for (std::size_t r = 0; r < t.row_count(); ++r) {
                    outcome += "|" + text_at(t, r, "JIBUN");
                    for (const double v : t.geoms[r].packed())
                        outcome += "," + std::to_string(v);
                }
                // The hook runs at intervals and not after each row, so its last call may fall
                // short of n by up to one interval.
                EXPECT_GE(last_done, n - kRowHookEvery);
            } catch (const ShapefileError &e) {
                outcome = std::string("failed at row ") + std::to_string(e.row) + ": " + e.what();
            }
            outcomes.push_back(std::move(outcome));
        }
        // Compares the beginnings first, because a difference there prints in a readable length;
        // the full strings hold 20000 rows and are compared below without being printed.
        EXPECT_EQ(outcomes[0].substr(0, 200), outcomes[1].substr(0, 200));
        EXPECT_TRUE(outcomes[0] == outcomes[1]);
        if (c.bad_row < n) {
            // The record is counted from 0 and the error from 1, so row 12001 is expected, from
            // three threads as from one.
            EXPECT_EQ(outcomes[0].rfind("failed at row " + std::to_string(c.bad_row + 1), 0), 0u);
        }
    }
}
