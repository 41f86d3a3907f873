// GEOS contexts, their message handlers and the owners of GEOS objects.

#include "GeosHandles.h"

#include <cstdarg>

namespace vellaro {

GeosContext::GeosContext()
{
    handle_ = GEOS_init_r();
    if (!handle_)
        throw GeosError("GEOS context could not be created");
    GEOSContext_setErrorMessageHandler_r(handle_, &GeosContext::on_error, this);
}

GeosContext::~GeosContext()
{
    GEOS_finish_r(handle_);
}

void GeosContext::on_error(const char *message, void *userdata)
{
    static_cast<GeosContext *>(userdata)->last_error_ = message ? message : "";
}

void GeosContext::fail(const char *what) const
{
    std::string msg = std::string("도형을 처리할 수 없습니다 (GEOS: ") + what + ")";
    if (!last_error_.empty())
        msg += ": " + last_error_;
    throw GeosError(msg);
}

GeosContext &GeosContext::thread_local_instance()
{
    thread_local GeosContext ctx;
    return ctx;
}

GeomPtr geom_from_wkt(const GeosContext &ctx, const std::string &wkt)
{
    std::unique_ptr<GEOSWKTReader, WktReaderDeleter> reader(GEOSWKTReader_create_r(ctx.handle()),
                                                            WktReaderDeleter {ctx.handle()});
    GEOSGeometry *g = GEOSWKTReader_read_r(ctx.handle(), reader.get(), wkt.c_str());
    if (!g)
        ctx.fail("WKT could not be read");
    return make_geom(ctx, g);
}

std::string geom_to_wkt(const GeosContext &ctx, const GEOSGeometry *g, int precision)
{
    std::unique_ptr<GEOSWKTWriter, WktWriterDeleter> writer(GEOSWKTWriter_create_r(ctx.handle()),
                                                            WktWriterDeleter {ctx.handle()});
    GEOSWKTWriter_setTrim_r(ctx.handle(), writer.get(), 1);
    if (precision >= 0)
        GEOSWKTWriter_setRoundingPrecision_r(ctx.handle(), writer.get(), precision);
    char *text = GEOSWKTWriter_write_r(ctx.handle(), writer.get(), g);
    if (!text)
        ctx.fail("WKT could not be written");
    std::string out(text);
    GEOSFree_r(ctx.handle(), text);
    return out;
}

} // namespace vellaro
