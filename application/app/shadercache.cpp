#include "application/app/shadercache.h"

#include <QByteArray>

namespace AppUtils {

bool keepShaderCacheOff()
{
    // Older Mesa versions read the second name only.
    if (qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DISABLE")
        || qEnvironmentVariableIsSet("MESA_GLSL_CACHE_DISABLE"))
        return false;
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    return true;
}

} // namespace AppUtils
