// Packed shapes: the same geometry back from GEOS, and the envelope GEOS computes.
#include "Shape.h"

#include <gtest/gtest.h>

using namespace vellaro;

namespace {

const GeosContext &geos()
{
    return GeosContext::thread_local_instance();
}

} // namespace

TEST(Shape, SameGeometryBackAndTheEnvelopeGeosGives)
{
    const char *const cases[] = {
        "POINT (1 2)",
        "POINT EMPTY",
        "LINESTRING (0 0, 1 1, 2 0)",
        "LINESTRING EMPTY",
        "LINEARRING (0 0, 1 0, 1 1, 0 0)",
        "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 4 2, 4 4, 2 2))",
        // A hole outside its shell: GEOS's envelope is the shell's.
        "POLYGON ((0 0, 1 0, 1 1, 0 0), (5 5, 6 5, 6 6, 5 5))",
        "POLYGON EMPTY",
        "MULTIPOINT ((1 1), (2 3))",
        "MULTILINESTRING ((0 0, 1 1), (2 2, 3 5))",
        "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))",
        "GEOMETRYCOLLECTION (POINT EMPTY, POLYGON ((0 0, -1 0, -1 -3, 0 0)), POINT (7 7))",
        "GEOMETRYCOLLECTION EMPTY",
    };
    GEOSContextHandle_t h = geos().handle();
    for (const char *wkt : cases) {
        SCOPED_TRACE(wkt);
        const GeomPtr g = geom_from_wkt(geos(), wkt);
        const Shape shape = Shape::from_geos(geos(), g.get());
        ASSERT_TRUE(shape);
        const GeomPtr back = shape.to_geos(geos());
        EXPECT_EQ(geom_to_wkt(geos(), back.get()), geom_to_wkt(geos(), g.get()));
        EXPECT_EQ(shape.type(), GEOSGeomTypeId_r(h, g.get()));
        EXPECT_EQ(shape.is_empty(), GEOSisEmpty_r(h, g.get()) == 1);
        std::size_t points = 0;
        shape.for_each_run([&points](const double *, std::size_t n, int) { points += n; });
        EXPECT_EQ(points, static_cast<std::size_t>(GEOSGetNumCoordinates_r(h, g.get())));
        const std::optional<Bounds> b = shape.envelope();
        ASSERT_EQ(b.has_value(), GEOSisEmpty_r(h, g.get()) == 0);
        if (!b)
            continue;
        double minx = 0, miny = 0, maxx = 0, maxy = 0;
        ASSERT_TRUE(GEOSGeom_getXMin_r(h, g.get(), &minx) && GEOSGeom_getYMin_r(h, g.get(), &miny)
                    && GEOSGeom_getXMax_r(h, g.get(), &maxx)
                    && GEOSGeom_getYMax_r(h, g.get(), &maxy));
        EXPECT_EQ(b->minx, minx);
        EXPECT_EQ(b->miny, miny);
        EXPECT_EQ(b->maxx, maxx);
        EXPECT_EQ(b->maxy, maxy);
    }
    const Shape none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none.is_empty());
    EXPECT_EQ(none.type(), -1);
    EXPECT_FALSE(none.envelope());
    EXPECT_EQ(none.to_geos(geos()), nullptr);
}
