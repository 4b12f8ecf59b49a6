// Station configurations built in code for the configuration tests.
#pragma once

#include <string>

#include "scf/SCFFile.h"

namespace scfsample {

// IDs of the units of Build(), in the order they are saved.
struct Ids {
    DWORD bus, busPt, line, lineCt, trm, trmCt, gen, genPt, genCt, dc, dcGroup;
};

// A station with a bus (Ua Ub Uc 3Uo on channels 0..3), a line (Ia Ib Ic 3Io
// on 4..7), a main transformer (high-side Ia Ib Ic on 8..10), a generator
// (Ua on 11, Ia on 12), a DC voltage group with a user unit (channel 13),
// eight digital channels, extra data, one analog and one digital board with
// all 16 and 32 channels counted; Update has run (group codes, map).
Ids Build(CSCFFile& scf);

// A channel record.
CHNL_STRUCT Chnl(const char* utf8Name, DWORD u2, BYTE type, BYTE phase, double rated = 57.7,
                 double full = 120.0);

// Everything a configuration holds, compared field for field (as bytes).
void ExpectSame(CSCFFile& a, CSCFFile& b);

// The native file image of a configuration (Save to a memory file).
std::string Image(CSCFFile& scf);

}  // namespace scfsample
