#pragma once
// GEOS context per thread and RAII owners for GEOS objects.

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vellaro {

struct GeosError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One GEOS context. Not shared between threads: use GeosContext::thread_local_instance().
class GeosContext
{
public:
    GeosContext();
    ~GeosContext();
    GeosContext(const GeosContext &) = delete;
    GeosContext &operator=(const GeosContext &) = delete;

    GEOSContextHandle_t handle() const { return handle_; }
    // The last error GEOS reported on this context.
    const std::string &last_error() const { return last_error_; }
    [[noreturn]] void fail(const char *what) const;

    static GeosContext &thread_local_instance();

private:
    static void on_error(const char *message, void *userdata);
    GEOSContextHandle_t handle_ = nullptr;
    std::string last_error_;
};

struct GeomDeleter
{
    GEOSContextHandle_t ctx = nullptr;
    void operator()(GEOSGeometry *g) const
    {
        if (g)
            GEOSGeom_destroy_r(ctx, g);
    }
};
using GeomPtr = std::unique_ptr<GEOSGeometry, GeomDeleter>;

inline GeomPtr make_geom(const GeosContext &ctx, GEOSGeometry *g)
{
    return GeomPtr(g, GeomDeleter {ctx.handle()});
}

struct CoordSeqDeleter
{
    GEOSContextHandle_t ctx = nullptr;
    void operator()(GEOSCoordSequence *s) const
    {
        if (s)
            GEOSCoordSeq_destroy_r(ctx, s);
    }
};
using CoordSeqPtr = std::unique_ptr<GEOSCoordSequence, CoordSeqDeleter>;

struct WktReaderDeleter
{
    GEOSContextHandle_t ctx = nullptr;
    void operator()(GEOSWKTReader *r) const
    {
        if (r)
            GEOSWKTReader_destroy_r(ctx, r);
    }
};
struct WktWriterDeleter
{
    GEOSContextHandle_t ctx = nullptr;
    void operator()(GEOSWKTWriter *w) const
    {
        if (w)
            GEOSWKTWriter_destroy_r(ctx, w);
    }
};
struct WkbReaderDeleter
{
    GEOSContextHandle_t ctx = nullptr;
    void operator()(GEOSWKBReader *r) const
    {
        if (r)
            GEOSWKBReader_destroy_r(ctx, r);
    }
};

// Convenience for tests and fixtures.
GeomPtr geom_from_wkt(const GeosContext &ctx, const std::string &wkt);
std::string geom_to_wkt(const GeosContext &ctx, const GEOSGeometry *g, int precision = -1);

} // namespace vellaro
