// The recording reader on long recordings with the largest printable
// selection (16 analog channels and 32 digital ones): ReadHdrInfo + ReadData
// (header, channels, samples, offsets, maxima, RMS) against a plain 32 KiB
// buffered read of the same cached file. Arguments: kind, boards, frames; the
// first case is a two-board recording of 1.5 million frames (126 MB).
// Counters: the ratio of the two, the reader's own buffers per frame (frame
// index and samples: linear in frames x printed channels) and the process's
// peak resident size.
// Each case runs twice: with the memory of the run before kept by the
// allocator (a long-running program reading one recording after another),
// and with every large buffer mapped anew (fresh:1, as a new process such as
// `wfdprint info` meets it: every page of the buffers is then brought in).
// Which of the two a run would otherwise see depends on where the allocator
// happened to place the buffers, so both are fixed here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "BenchSupport.h"
#include "platform/Event.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"
#include "writer/RecordingWriter.h"

namespace {

struct Recordings {
    bench::ScratchFolder dir{"reader"};
    std::map<std::tuple<int, int, DWORD>, std::string> byShape;

    // A recording of `frames` A/B-segment frames (on every board), written once.
    const std::string& Get(int kind, int boards, DWORD frames) {
        const auto key = std::make_tuple(kind, boards, frames);
        auto it = byShape.find(key);
        if (it != byShape.end()) return it->second;
        const std::string path = (dir / ("long" + std::to_string(kind) + "-" + std::to_string(boards) + "-" +
                                         std::to_string(frames) + ".wfd"))
                                     .string();
        CSCFFile scf;
        wfdwriter::BuildStation(scf, boards);
        wfdwriter::RecordingSpec spec = wfdwriter::DefaultSpec(scf, static_cast<WORD>(kind), 1.0);
        spec.segments = {{0xAB, frames}};
        std::string err;
        if (!wfdwriter::WriteRecording(scf, spec, path.c_str(), nullptr, &err))
            std::fprintf(stderr, "bench_reader: cannot write the recording: %s\n", err.c_str());
        else if (!bench::CacheAsStored(path))
            std::fprintf(stderr, "bench_reader: cannot put %s in the cache as stored\n", path.c_str());
        return byShape.emplace(key, path).first->second;
    }
};

Recordings& Data() {
    static Recordings r;
    return r;
}

// 16 analog and 32 digital channels spread over all boards.
RODAVEvoINFO Task(const std::string& path, int boards) {
    RODAVEvoINFO t{};
    t.bKind = 1;
    std::snprintf(t.szFile, sizeof t.szFile, "%s", path.c_str());
    t.chn.nAC = 16;
    t.chn.nDC = 32;
    for (int k = 0; k < 16; ++k) t.chn.wAC[k] = static_cast<WORD>((k % boards) * 16 + k / boards);
    for (int k = 0; k < 32; ++k) t.chn.wDC[k] = static_cast<WORD>((k % boards) * 32 + k / boards);
    return t;
}

// The plain read the reader is compared with: 32 KiB pieces.
std::size_t PlainRead(const std::string& path) {
    return bench::PlainRead(path, 32 * 1024);
}
using bench::Clock;

// Where the buffers of a run come from. Kept: from the heap, where the last
// run's stay once freed, so that their pages are there and the allocator
// clears them. Fresh: each large one mapped anew, as in a new process, where
// the system's pages come zeroed and are brought in on first use.
void HeapFor(bool fresh) {
    mallopt(M_MMAP_THRESHOLD, fresh ? 128 << 10 : 256 << 20);
    mallopt(M_TRIM_THRESHOLD, fresh ? 128 << 10 : 1 << 30);
    if (fresh) malloc_trim(0);  // what earlier runs left in the heap
}

void BM_ReadData(benchmark::State& state) {
    const int boards = static_cast<int>(state.range(1));
    const bool fresh = state.range(3) != 0;
    const std::string& path =
        Data().Get(static_cast<int>(state.range(0)), boards, static_cast<DWORD>(state.range(2)));
    const RODAVEvoINFO task = Task(path, boards);
    // Best iteration against the best plain read: the machine may be shared,
    // and the least disturbed run of each is the one to compare.
    HeapFor(fresh);
    double readerWall = 1e9, readerCpu = 1e9;
    DWORD frames = 0;
    int nAch = 0, nDch = 0;
    for (auto _ : state) {
        const Clock t0;
        CWFDInfo reader(&task);
        CEvent stop;
        if (!reader.ReadHdrInfo(nullptr, 0) || !reader.ReadData(nullptr, 0, stop)) {
            state.SkipWithError("the reader refused the recording");
            return;
        }
        readerWall = std::min(readerWall, t0.Wall());
        readerCpu = std::min(readerCpu, t0.CpuSince());
        frames = reader.m_nFrames;
        nAch = reader.nAch;
        nDch = reader.nDch;
        benchmark::DoNotOptimize(reader.m_pAChnls[0].fRms[0]);
    }
    // The floor: the same bytes read plainly, best of three.
    double plainWall = 1e9, plainCpu = 1e9;
    for (int k = 0; k < 3; ++k) {
        const Clock t0;
        benchmark::DoNotOptimize(PlainRead(path));
        plainWall = std::min(plainWall, t0.Wall());
        plainCpu = std::min(plainCpu, t0.CpuSince());
    }
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    const double perFrame = sizeof(FRMINFO) + nAch * sizeof(float) + nDch * sizeof(BYTE);
    state.counters["frames"] = frames;
    state.counters["x_plain_read"] = readerWall / plainWall;
    state.counters["x_plain_read_cpu"] = readerCpu / plainCpu;
    state.counters["reader_bytes_per_frame"] = perFrame;
    state.counters["reader_MiB"] = perFrame * frames / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void Cases(benchmark::internal::Benchmark* b, bool withFresh) {
    b->ArgNames({"kind", "boards", "frames", "fresh"});
    // The fresh cases first: once the kept ones have grown the heap, its free
    // blocks would serve the fresh ones too.
    for (int fresh : {1, 0}) {
        if (fresh && !withFresh) continue;
        b->Args({1, 2, 1500000, fresh})->Args({1, 6, 300000, fresh})->Args({3, 2, 1500000, fresh});
    }
    b->Unit(benchmark::kMillisecond)->MinTime(3);  // a few runs even of the long cases: the best counts
}

BENCHMARK(BM_ReadData)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, true); });

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = Data().Get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                         static_cast<DWORD>(state.range(2)));
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_PlainRead)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, false); });

}  // namespace

BENCHMARK_MAIN();
