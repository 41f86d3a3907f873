// Simplification, the text form of coordinate systems and the transformation
// to longitude/latitude. Expected figures come from PROJ's cs2cs (PROJ 9.1).

#include "Fixtures.h"
#include "Geometry.h"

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

const ProjContext &proj()
{
    return ProjContext::thread_local_instance();
}

FeatureTable read_all(const fs::path &shp)
{
    ReadOptions opts;
    opts.polygons_only = false; // the points of the cases below
    return read_shapefile(shp, opts, geos());
}

struct XY
{
    double x, y;
};

// Walks down to the first ring because GEOS hands out a coordinate sequence only for points, lines
// and rings. The part and the ring are borrowed from the geometry passed in, so nothing is freed
// here and the caller must keep that geometry alive.
XY first_point(const GEOSGeometry *g)
{
    GEOSContextHandle_t h = geos().handle();
    while (GEOSGeomTypeId_r(h, g) == GEOS_MULTIPOLYGON)
        g = GEOSGetGeometryN_r(h, g, 0);
    if (GEOSGeomTypeId_r(h, g) == GEOS_POLYGON)
        g = GEOSGetExteriorRing_r(h, g);
    XY p {};
    const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(h, g);
    GEOSCoordSeq_getXY_r(h, seq, 0, &p.x, &p.y);
    return p;
}

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an empty
// string.
std::string read_text(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

// Points in each Korean system against cs2cs; EPSG:5174 includes the shift
// from the Korean 1985 datum, without which the point lands ~300 m off.
TEST(TransformToWgs84, MatchesProjForKoreanSystems)
{
    struct Case
    {
        int epsg;
        double x, y; // easting, northing
        double lon, lat; // cs2cs EPSG:{epsg} EPSG:4326
    };
    // The first row can be checked by hand: EPSG:5186 puts easting 200000 on the 127° meridian, so
    // 198000 lies 2 km west of it, about 0.0226° at this latitude, hence 126.9774. The EPSG:4326
    // row must come back unchanged, which also catches swapped axes.
    const Case cases[] = {
        {5186, 198000, 551900, 126.977361944, 37.566634753},
        {5174, 198000, 451900, 126.978149157, 37.569384493},
        {5179, 953900, 1952000, 126.977988823, 37.566210790},
        {4326, 126.9780, 37.5665, 126.9780, 37.5665},
    };
    ScratchDir dir("transform");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.epsg);
        char wkt[128];
        std::snprintf(wkt, sizeof wkt, "POINT (%.10g %.10g)", c.x, c.y);
        FixtureLayer fx;
        fx.columns = {{"ID", ColumnType::Integer, 4}};
        // The second row has no geometry, to see that the transformation passes over it.
        fx.rows = {{{std::int64_t {1}}, wkt}, {{std::int64_t {2}}, ""}};
        fx.epsg = c.epsg;
        fx.shape = FixtureShape::Point;
        const fs::path shp = dir / ("p" + std::to_string(c.epsg) + ".shp");
        write_fixture(shp, fx);

        // Once with the system the .prj declares, once with the window's choice.
        for (bool declared : {true, false}) {
            // Read again on each pass, since the transformation changes the table in place.
            FeatureTable t = read_all(shp);
            if (!declared)
                t.crs = "EPSG:" + std::to_string(c.epsg);
            transform_table_to_wgs84(t, proj());
            EXPECT_EQ(t.crs, "EPSG:4326");
            const XY p = first_point(t.geoms[0].to_geos(geos()).get());
            // 1e-8 degrees is about a millimetre on the ground.
            EXPECT_NEAR(p.x, c.lon, 1e-8);
            EXPECT_NEAR(p.y, c.lat, 1e-8);
            // A missing geometry stays missing; it does not turn into an empty one.
            EXPECT_FALSE(t.geoms[1]);
        }
    }
}

TEST(TransformToWgs84, KeepsStructureOfEveryGeometry)
{
    FeatureTable t;
    t.columns = {"NAME"};
    for (const GeometryCase &c : geometry_cases(5186, true)) {
        t.rows.push_back({c.name});
        t.geoms.push_back(shape_from_wkt(geos(), c.wkt));
    }
    t.crs = "EPSG:5186";
    // Noted before the transformation overwrites the shapes. A missing geometry is recorded as -1,
    // so one that came back as an empty polygon would fail the comparison.
    std::vector<int> types, points;
    for (const Shape &shape : t.geoms) {
        const GeomPtr g = shape.to_geos(geos());
        types.push_back(g ? GEOSGeomTypeId_r(geos().handle(), g.get()) : -1);
        points.push_back(g ? GEOSGetNumCoordinates_r(geos().handle(), g.get()) : -1);
    }
    transform_table_to_wgs84(t, proj());
    for (std::size_t i = 0; i < t.geoms.size(); ++i) {
        SCOPED_TRACE(value_text(t.rows.at(i, 0)));
        const GeomPtr g = t.geoms[i].to_geos(geos());
        EXPECT_EQ(g ? GEOSGeomTypeId_r(geos().handle(), g.get()) : -1, types[i]);
        EXPECT_EQ(g ? GEOSGetNumCoordinates_r(geos().handle(), g.get()) : -1, points[i]);
    }
    const auto b = t.total_bounds();
    ASSERT_TRUE(b);
    // The lower left corner is the 198000, 551900 of the first case above. The upper limits are
    // only loose bounds, roughly 230 m east and 40 m north of it.
    EXPECT_NEAR(b->minx, 126.977361944, 1e-6);
    EXPECT_NEAR(b->miny, 37.566634753, 1e-6);
    EXPECT_LT(b->maxx, 126.98);
    EXPECT_LT(b->maxy, 37.567);
}

TEST(TransformToWgs84, Failures)
{
    // Neither table holds a geometry, so the error has to come from the system itself: first none
    // at all, then a code PROJ does not know.
    FeatureTable none;
    EXPECT_THROW(transform_table_to_wgs84(none, proj()), ProjError);
    FeatureTable unknown;
    unknown.crs = "EPSG:999999";
    EXPECT_THROW(transform_table_to_wgs84(unknown, proj()), ProjError);
}

TEST(CrsTextForm, NamesTheEpsgCodeWhenProjKnowsIt)
{
    ScratchDir dir("crs");
    for (int epsg : {5186, 5174, 5179, 4326, 5181}) {
        SCOPED_TRACE(epsg);
        // Each round overwrites the same files, so the .prj read below is the one of the current
        // system.
        const fs::path shp = dir / "c.shp";
        write_fixture(shp, cadastral_layer(Encoding::Utf8, epsg, true));
        const std::string expected = "EPSG:" + std::to_string(epsg);
        // As read through GDAL, and as the bare ESRI text of the .prj.
        EXPECT_EQ(crs_text_form(*read_all(shp).crs, proj()), expected);
        EXPECT_EQ(crs_text_form(read_text(dir / "c.prj"), proj()), expected);
        // A text already in the short form passes through unchanged.
        EXPECT_EQ(crs_text_form(expected, proj()), expected);
    }
    // A system that is no EPSG one keeps its full definition.
    const std::string custom = "+proj=tmerc +lat_0=38 +lon_0=127.3 +k=1 +x_0=200000 "
                               "+y_0=500000 +ellps=bessel +units=m +no_defs +type=crs";
    // The +type=crs in the definition makes PROJ take the string as a coordinate system and not as
    // an operation.
    EXPECT_EQ(crs_text_form(custom, proj()), custom);
    EXPECT_THROW(crs_text_form("no such system", proj()), ProjError);
}

TEST(SimplifyTable, PreservesTopologyAndMissingGeometries)
{
    FeatureTable t;
    t.columns = {"NAME"};
    // Row and geometry are added together so that their indexes agree; the WKT doubles as the
    // name.
    auto add = [&](const std::string &wkt) {
        t.rows.push_back({wkt});
        t.geoms.push_back(shape_from_wkt(geos(), wkt));
    };
    // A hole reaching into a bulge of the shell that plain Douglas-Peucker would cut.
    const std::string bulge = "POLYGON ((0 0, 20 0, 20 10, 10 11, 0 10, 0 0), "
                              "(9 9.5, 11 9.5, 10 10.6, 9 9.5))";
    // The tip at (10, 11) stands 1 above the line from (20, 10) to (0, 10), within the tolerance
    // of 2. Without it the shell would end at y = 10 and the hole's tip at 10.6 would stick out.
    add(bulge);
    add("POLYGON ((0 0, 5 0, 10 0, 10 10, 0 10, 0 0))"); // a vertex on a straight edge
    add("");
    add("POLYGON EMPTY");
    {
        // Shows first that plain simplification does alter this shape. If it did not, the check
        // below would also pass for a method that ignores topology.
        GeomPtr plain = make_geom(
            geos(), GEOSSimplify_r(geos().handle(), t.geoms[0].to_geos(geos()).get(), 2.0));
        ASSERT_NE(geom_to_wkt(geos(), plain.get()), shape_to_wkt(geos(), t.geoms[0]))
            << "case no longer telling";
    }
    const std::string bulge_before = shape_to_wkt(geos(), t.geoms[0]);
    simplify_table(t, 2.0);
    EXPECT_EQ(shape_to_wkt(geos(), t.geoms[0]), bulge_before);
    // (5, 0) lies 0 off its edge and goes; the corners stay.
    EXPECT_EQ(shape_to_wkt(geos(), t.geoms[1]), "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    EXPECT_FALSE(t.geoms[2]);
    // An empty polygon is still a geometry, unlike the missing one before it.
    EXPECT_TRUE(t.geoms[3]);
    EXPECT_TRUE(t.geoms[3].is_empty());

    // The tolerance of the conversion leaves parcels in metres as they are.
    FeatureTable parcels
        = table_from_rows({{"NAME", ColumnType::Text, 0}},
                          {{{std::string("p")}, geometry_cases(5186)[1].wkt}}, 5186, geos());
    const std::string before = shape_to_wkt(geos(), parcels.geoms[0]);
    // The tolerance is in the units of the coordinates: a hundredth of a millimetre here, but
    // about a metre when they are degrees.
    simplify_table(parcels, 0.00001);
    EXPECT_EQ(shape_to_wkt(geos(), parcels.geoms[0]), before);
}

// Geometries that simplification leaves alone are not handed to GEOS; the
// outcome must be exactly what GEOS gives for every geometry.
TEST(SimplifyTable, SameAsGeosOnParcelsNearTheTolerance)
{
    const double tol = 0.00001;
    std::uint64_t state = 12345;
    auto next = [&state] { // small deterministic generator
        // Unsigned overflow wraps, which the generator relies on; the fixed start value repeats
        // the same sequence in each run.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits divided by 2^53 give a number from 0 up to but not including 1, exactly
        // representable as a double.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    // Offsets off a straight edge: well inside, at, just around and well
    // beyond the tolerance, in metres and in degrees.
    const double offsets[]
        = {0, tol * 0.5, tol, tol * (1 - 1e-12), tol * (1 + 1e-12), tol * 1.5, 0.01};
    FeatureTable t;
    t.columns = {"N"};
    for (double scale : {1.0, 1e-5}) {
        for (int k = 0; k < 400; ++k) {
            const double x0 = 198000 * scale + next() * 1000 * scale;
            const double y0 = 551000 * scale + next() * 1000 * scale;
            const double w = (5 + next() * 40) * scale, h = (5 + next() * 40) * scale;
            // With 400 rounds and seven offsets, each offset comes up at least 57 times per scale.
            const double off = offsets[k % 7];
            char wkt[512];
            // 17 significant digits bring a double back bit for bit, so the detour through text
            // cannot move a vertex across the tolerance. The ring has seven points: four corners,
            // one extra vertex each on the bottom and right edges, and the closing point.
            std::snprintf(
                wkt, sizeof wkt,
                "POLYGON ((%.17g %.17g, %.17g %.17g, %.17g %.17g, %.17g %.17g, %.17g %.17g, "
                "%.17g %.17g, %.17g %.17g))",
                x0, y0, x0 + w * next(), y0 - off, x0 + w, y0, x0 + w + off * next(), y0 + h / 2,
                x0 + w, y0 + h, x0, y0 + h, x0, y0);
            t.rows.push_back({std::int64_t {k}});
            t.geoms.push_back(shape_from_wkt(geos(), wkt));
        }
    }
    for (const GeometryCase &c : geometry_cases(5186, true)) {
        t.rows.push_back({std::int64_t {0}});
        t.geoms.push_back(shape_from_wkt(geos(), c.wkt));
    }
    // Worked out before simplify_table replaces the shapes in the table.
    std::vector<GeomPtr> expected;
    for (const Shape &shape : t.geoms) {
        const GeomPtr g = shape.to_geos(geos());
        expected.push_back(
            g ? make_geom(geos(), GEOSTopologyPreserveSimplify_r(geos().handle(), g.get(), tol))
              : GeomPtr(nullptr, GeomDeleter {geos().handle()}));
    }
    simplify_table(t, tol);
    int changed = 0;
    for (std::size_t i = 0; i < t.geoms.size(); ++i) {
        // Stops the test on a mismatch, as the lines below use both geometries.
        ASSERT_EQ(!t.geoms[i], !expected[i]) << i;
        if (!expected[i])
            continue;
        // Tolerance 0 compares vertex by vertex, order included. GEOS answers 2 on an exception,
        // so the comparison with 1 fails for that as well.
        EXPECT_EQ(GEOSEqualsExact_r(geos().handle(), t.geoms[i].to_geos(geos()).get(),
                                    expected[i].get(), 0),
                  1)
            << i << ": " << shape_to_wkt(geos(), t.geoms[i]) << " vs "
            << geom_to_wkt(geos(), expected[i].get());
        // Fewer than the seven points of a generated parcel means that a vertex was dropped.
        changed += GEOSGetNumCoordinates_r(geos().handle(), expected[i].get()) < 7;
    }
    EXPECT_GT(changed, 100); // the case still holds simplified parcels
}
