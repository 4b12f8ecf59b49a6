// The station configuration the channel dialog shows for a recording: read
// at byte 166, right after the recording's header (the header's own
// configuration offset is not consulted).
#pragma once

#include "platform/Export.h"

class CSCFFile;

inline constexpr long kSelectionScfOffset = 166;

// 1: read into `scf`; 0: the file opened but no configuration reads there
// (`scf` is then empty); -1: the file cannot be opened (errno tells why).
WFDPRINT_API int ReadSelectionScf(const char* file, CSCFFile& scf);
