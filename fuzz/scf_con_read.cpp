// Fuzz target: the define-format reader on any bytes, from memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/File.h"
#include "scf/SCFFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<BYTE> bytes(data, data + size);
    CMemFile mem(bytes.data(), bytes.size());
    CSCFFile scf;
    if (scf.ReadCon(mem)) {
        // Whatever was read must survive the model's own passes.
        scf.Update();
        CMemFile out;
        scf.Save(out);
    }
    return 0;
}
