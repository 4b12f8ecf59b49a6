// Fuzz target: the recording reader, ReadHdrInfo and then ReadData, on any
// bytes. The reader opens recordings by name, so the bytes are served from an
// anonymous in-memory file under its /proc name. The first byte picks the
// print task; the reader's own limits bound the work by the input's size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/Event.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"

namespace {

// The tasks a print job may carry: by board, by unit, a full channel list.
RODAVEvoINFO Task(std::uint8_t pick, const char* path) {
    RODAVEvoINFO t{};
    std::snprintf(t.szFile, sizeof t.szFile, "%s", path);
    t.bSegSel = static_cast<BYTE>(pick >> 4);  // 0..15: the three choices and others
    switch (pick % 4) {
        case 0:
            t.bKind = 0;
            t.idxType = 1;
            t.idx = (pick >> 2) % 8;
            t.chnType = 3;
            break;
        case 1:
            t.bKind = 0;
            t.idxType = 2;
            t.idx = (pick >> 2) % 16;
            t.chnType = 3;
            break;
        case 2:
            t.bKind = 1;
            t.chn.nAC = 16;
            t.chn.nDC = 32;
            for (WORD n = 0; n < 16; ++n) t.chn.wAC[n] = static_cast<WORD>(n * 6);  // every board
            for (WORD n = 0; n < 32; ++n) t.chn.wDC[n] = static_cast<WORD>(n * 8);  // every board
            break;
        default:
            t.bKind = pick & 0x80 ? 1 : 2;  // 2: a kind the set-up refuses
            t.chn.nAC = 3;
            t.chn.wAC[0] = 0;
            t.chn.wAC[1] = 15;
            t.chn.wAC[2] = 0xFFFF;
            break;
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const int fd = ::memfd_create("wfd_read", 0);
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0) != 0) return 0;
    if (size > 1 && ::pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    const RODAVEvoINFO task = Task(data[0], path);
    CWFDInfo reader(&task);
    CEvent stop;
    // No host window: the texts are formatted and dropped.
    if (reader.ReadHdrInfo(nullptr, 0)) reader.ReadData(nullptr, 0, stop);
    return 0;
}
