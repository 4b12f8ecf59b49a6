// Fuzz target: the whole printout of a recording, from its bytes through the
// reader to the header page, the report and the waveform segments, rendered
// as ESC/P into memory (no file, no printer). Input: the task byte (see
// FuzzTask), a 16-bit little-endian report length, the report's bytes, then
// the recording. Recording and report are files in a private folder, since
// the job finds the report by the recording's name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzTask.h"
#include "print/Render.h"

namespace {

std::string g_dir;

std::string Folder() {
    if (g_dir.empty()) {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = std::string(base) + "/wfd_print.XXXXXX";
        if (!::mkdtemp(tmpl.data())) std::abort();
        g_dir = tmpl;
        std::atexit([] {
            std::remove((g_dir + "/F.dat").c_str());
            std::remove((g_dir + "/F.rpt").c_str());
            ::rmdir(g_dir.c_str());
        });
    }
    return g_dir;
}

// Writes `n` bytes to `path`, or removes it when `present` is false.
void Put(const std::string& path, const std::uint8_t* data, std::size_t n, bool present) {
    if (!present) {
        std::remove(path.c_str());
        return;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (n && std::fwrite(data, 1, n, f) != n) std::abort();
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::string rec = Folder() + "/F.dat";
    std::size_t nRpt = data[1] | (data[2] << 8);
    // 0xFFFF: no report at all.
    const bool hasRpt = nRpt != 0xFFFF;
    if (!hasRpt || nRpt > size - 3) nRpt = hasRpt ? size - 3 : 0;
    Put(Folder() + "/F.rpt", data + 3, nRpt, hasRpt);
    Put(rec, data + 3 + nRpt, size - 3 - nRpt, true);

    const RODAVEvoINFO task = FuzzTask(data[0], rec.c_str());
    RenderOptions opt;
    opt.printTime = 1797064205;  // a fixed header page time
    std::vector<unsigned char> out;
    const int ok = RenderTaskToMemory(task, out, opt);
    // A render that succeeds has written the printout; one that fails leaves nothing.
    if (ok ? out.empty() : !out.empty()) std::abort();
    return 0;
}
