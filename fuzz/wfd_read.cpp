// Fuzz target: the recording reader, ReadHdrInfo and then ReadData, on any
// bytes. The reader opens recordings by name, so the bytes are served from an
// anonymous in-memory file under its /proc name. The first byte picks the
// print task (FuzzTask); the reader's own limits bound the work by the input's size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FuzzTask.h"
#include "platform/Event.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const int fd = ::memfd_create("wfd_read", 0);
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0) != 0) return 0;
    if (size > 1 && ::pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    const RODAVEvoINFO task = FuzzTask(data[0], path);
    CWFDInfo reader(&task);
    CEvent stop;
    // No host window: the texts are formatted and dropped.
    if (reader.ReadHdrInfo(nullptr, 0)) reader.ReadData(nullptr, 0, stop);
    return 0;
}
