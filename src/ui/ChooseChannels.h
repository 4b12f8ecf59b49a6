// The interactive request's steps before the print: the station
// configuration of a recording, and the channel dialog on it.
#pragma once

#include "platform/Export.h"
#include "task/PrintTask.h"

class CSCFFile;

// Where the configuration is taken to start: right after the recording's
// 166-byte header (the header's own configuration offset is not consulted).
inline constexpr long kSelectionScfOffset = 166;

// 1: read into `scf`; 0: the file opened but no configuration reads there
// (`scf` is then empty); -1: the file cannot be opened (errno tells why).
WFDPRINT_API int ReadSelectionScf(const char* file, CSCFFile& scf);

// Runs the channel dialog for `file`, starting from the unit named `unit`
// (GBK, may be null), on the calling thread, which must be that of a running
// QApplication. 1: confirmed, `chn` and `seg` (0 ABCD, 1 ABC, 2 AB) filled;
// 0: cancelled; -1: no application on this thread, or the file cannot be
// opened (no dialog shown).
WFDPRINT_API int ChooseChannels(const char* file, const char* unit, RODAVEvoCHN& chn, unsigned char& seg);
