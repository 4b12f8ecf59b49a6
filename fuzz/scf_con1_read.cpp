// Fuzz target: the compact-format reader (and through it the define-format
// reader on the image it builds) on any bytes, from memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/File.h"
#include "scf/SCFFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<BYTE> bytes(data, data + size);
    CMemFile mem(bytes.data(), bytes.size());
    CSCFFile scf;
    if (scf.ReadCon1(mem)) {
        scf.Update();
        for (WORD b = 0; b < 4; ++b) {
            scf.CanCheckFreq(b);
            scf.CanCheckExci(b);
            scf.CanCheckLowExci(b);
            scf.CanCheckRealPwr(b);
            scf.CanCheckTrnExci(b);
            scf.CanCheckCurErr(b);
        }
        CMemFile out;
        scf.Save(out);
    }
    return 0;
}
