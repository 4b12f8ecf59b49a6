// The shared library's own entry points.
#include "platform/Export.h"

extern "C" WFDPRINT_API const char* wfdprint_version() { return WFDPRINT_VERSION; }
