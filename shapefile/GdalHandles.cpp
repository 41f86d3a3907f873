// GDAL's drivers registered once, for every owner of a GDAL handle.

#include "GdalHandles.h"

#include <mutex>

namespace vellaro {

void ensure_gdal_registered()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

} // namespace vellaro
