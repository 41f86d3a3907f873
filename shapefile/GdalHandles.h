/*
 * Gives each kind of GDAL and OGR C handle a std::unique_ptr owner whose deleter calls the
 * matching release function, so a handle is freed when its owner goes out of scope.
 */
#pragma once
// RAII owners for GDAL/OGR C handles.

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <memory>

namespace vellaro {

struct GdalDatasetCloser
{
    void operator()(GDALDatasetH h) const
    {
        // Closing also flushes what a written dataset still holds in memory.
        if (h)
            GDALClose(h);
    }
};
using GdalDataset = std::unique_ptr<void, GdalDatasetCloser>;

struct OgrFeatureDestroyer
{
    void operator()(OGRFeatureH h) const
    {
        if (h)
            OGR_F_Destroy(h);
    }
};
using OgrFeature = std::unique_ptr<void, OgrFeatureDestroyer>;

struct OgrGeometryDestroyer
{
    void operator()(OGRGeometryH h) const
    {
        if (h)
            OGR_G_DestroyGeometry(h);
    }
};
using OgrGeometry = std::unique_ptr<void, OgrGeometryDestroyer>;

struct OgrSrsReleaser
{
    void operator()(OGRSpatialReferenceH h) const
    {
        // Drops one reference instead of destroying outright, so a system that OGR objects still
        // share stays alive.
        if (h)
            OSRRelease(h);
    }
};
using OgrSrs = std::unique_ptr<void, OgrSrsReleaser>;

struct OgrFieldDefnDestroyer
{
    void operator()(OGRFieldDefnH h) const
    {
        if (h)
            OGR_Fld_Destroy(h);
    }
};
using OgrFieldDefn = std::unique_ptr<void, OgrFieldDefnDestroyer>;

// Registers GDAL's drivers once per process (thread-safe).
void ensure_gdal_registered();

} // namespace vellaro
