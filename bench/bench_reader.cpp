// The recording reader on a long recording of 6 boards with the largest
// printable selection (16 analog channels and 32 digital ones spread over all
// boards): ReadHdrInfo + ReadData against a plain buffered read of the same
// file. Counters: the ratio of the two, the reader's own buffers per frame
// (frame index and samples: linear in frames x printed channels) and the
// process's peak resident size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/Event.h"
#include "print/RODAVEvo.h"
#include "wfd/WFDInfo.h"
#include "writer/RecordingWriter.h"

namespace {

constexpr int kBoards = 6;

struct Recordings {
    std::filesystem::path dir;
    std::map<DWORD, std::string> byFrames;

    Recordings() {
        dir = std::filesystem::temp_directory_path() / ("wfd-bench-reader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~Recordings() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A recording of `frames` A-segment frames on every board, written once.
    const std::string& Get(DWORD frames) {
        auto it = byFrames.find(frames);
        if (it != byFrames.end()) return it->second;
        const std::string path = (dir / ("long" + std::to_string(frames) + ".wfd")).string();
        CSCFFile scf;
        wfdwriter::BuildStation(scf, kBoards);
        wfdwriter::RecordingSpec spec = wfdwriter::DefaultSpec(scf, 0, 1.0);
        spec.segments = {{0xAB, frames}};
        std::string err;
        if (!wfdwriter::WriteRecording(scf, spec, path.c_str(), nullptr, &err))
            std::fprintf(stderr, "bench_reader: cannot write the recording: %s\n", err.c_str());
        return byFrames.emplace(frames, path).first->second;
    }
};

Recordings& Data() {
    static Recordings r;
    return r;
}

RODAVEvoINFO Task(const std::string& path) {
    RODAVEvoINFO t{};
    t.bKind = 1;
    std::snprintf(t.szFile, sizeof t.szFile, "%s", path.c_str());
    const WORD analog[16] = {0, 8, 16, 24, 28, 29, 32, 40, 48, 56, 64, 72, 80, 84, 88, 92};
    t.chn.nAC = 16;
    t.chn.nDC = 32;
    for (int k = 0; k < 16; ++k) t.chn.wAC[k] = analog[k];
    for (int k = 0; k < 32; ++k) t.chn.wDC[k] = static_cast<WORD>((k % kBoards) * 32 + k / kBoards);
    return t;
}

// Reads the whole file in 32 KiB pieces; the bytes read.
std::size_t PlainRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    static char buf[32768];
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) total += static_cast<std::size_t>(n);
    ::close(fd);
    return total;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ReadData(benchmark::State& state) {
    const std::string& path = Data().Get(static_cast<DWORD>(state.range(0)));
    const RODAVEvoINFO task = Task(path);
    double readerSeconds = 0;
    DWORD frames = 0;
    int nAch = 0, nDch = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CWFDInfo reader(&task);
        CEvent stop;
        if (!reader.ReadHdrInfo(nullptr, 0) || !reader.ReadData(nullptr, 0, stop)) {
            state.SkipWithError("the reader refused the recording");
            return;
        }
        readerSeconds += Seconds(t0);
        frames = reader.m_nFrames;
        nAch = reader.nAch;
        nDch = reader.nDch;
        benchmark::DoNotOptimize(reader.m_pAChnls[0].fRms[0]);
    }
    // The floor: the same bytes read plainly, best of three.
    double plain = 1e9;
    for (int k = 0; k < 3; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainRead(path));
        plain = std::min(plain, Seconds(t0));
    }
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    const double perFrame = sizeof(FRMINFO) + nAch * sizeof(float) + nDch * sizeof(BYTE);
    state.counters["frames"] = frames;
    state.counters["x_plain_read"] = readerSeconds / static_cast<double>(state.iterations()) / plain;
    state.counters["reader_bytes_per_frame"] = perFrame;
    state.counters["reader_MiB"] = perFrame * frames / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadData)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = Data().Get(static_cast<DWORD>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_PlainRead)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
