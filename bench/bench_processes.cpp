// Whole processes as a user runs them, side by side with the floor any such
// process pays:
//   `wfdprint info` of a long two-board recording (1.5 million frames, 16
//   analog and 32 digital channels chosen) against `dd bs=32k` of the same
//   cached file, and its peak resident size against the bytes of its sample
//   buffers;
//   `wfdprint render` of a long sample recording against `dd` reading the
//   recording plus `dd` writing as many bytes as the printout has.
// Times are wall and CPU (user + system of the child, from wait4); the machine
// may be shared, so the CPU ratio is the steadier one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "print/RODAVEvo.h"
#include "wfd/WFDInfo.h"
#include "writer/RecordingWriter.h"

extern char** environ;

namespace {

constexpr DWORD kLongFrames = 1500000;
constexpr double kRenderSeconds = 1800;  // a printout of about 66 MB

struct Run {
    bool ok = false;
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds of the child
    long maxRssKiB = 0;
};

// Runs argv (argv[0] a path) with standard output to /dev/null.
Run Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        if (::wait4(pid, &status, 0, &ru) == pid) {
            r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            r.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
            r.maxRssKiB = ru.ru_maxrss;
            r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

// The best (lowest) wall and CPU time of `times` runs; ok when all succeeded.
Run Best(const std::vector<std::string>& args, int times) {
    Run best;
    best.ok = true;
    best.wall = best.cpu = 1e9;
    for (int k = 0; k < times; ++k) {
        const Run r = Spawn(args);
        best.ok = best.ok && r.ok;
        best.wall = std::min(best.wall, r.wall);
        best.cpu = std::min(best.cpu, r.cpu);
        best.maxRssKiB = std::max(best.maxRssKiB, r.maxRssKiB);
    }
    return best;
}

// The benchmark loop over one command: mean wall and CPU time, largest
// resident size; not ok (and the benchmark skipped) when a run failed.
Run Timed(benchmark::State& state, const std::vector<std::string>& args) {
    Run sum;
    for (auto _ : state) {
        const Run r = Spawn(args);
        if (!r.ok) {
            state.SkipWithError((args[1] + " failed").c_str());
            return r;
        }
        sum.wall += r.wall;
        sum.cpu += r.cpu;
        sum.maxRssKiB = std::max(sum.maxRssKiB, r.maxRssKiB);
    }
    const double n = static_cast<double>(state.iterations());
    sum.ok = n > 0;
    sum.wall /= n;
    sum.cpu /= n;
    return sum;
}

std::string Dd() {
    for (const char* p : {"/usr/bin/dd", "/bin/dd"})
        if (::access(p, X_OK) == 0) return p;
    return "dd";
}

struct Fixture {
    std::filesystem::path dir;
    std::string longRec;    // kind 1, two boards, one long A segment
    std::string sampleRec;  // what `wfdprint sample` writes, long
    std::string prn;
    std::string plainOut;
    std::string error;

    Fixture() {
        dir = std::filesystem::temp_directory_path() / ("wfd-bench-processes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        longRec = (dir / "long.dat").string();
        sampleRec = (dir / "sample.dat").string();
        prn = (dir / "sample.prn").string();
        plainOut = (dir / "plain.out").string();
        CSCFFile scf;
        wfdwriter::BuildStation(scf, 2);
        wfdwriter::RecordingSpec spec = wfdwriter::DefaultSpec(scf, 1, 1.0);
        spec.segments = {{0xAB, kLongFrames}};
        std::string err;
        if (!wfdwriter::WriteRecording(scf, spec, longRec.c_str(), nullptr, &err)) error = err;
        spec = wfdwriter::DefaultSpec(scf, 1, kRenderSeconds);
        if (error.empty() && !wfdwriter::WriteRecording(scf, spec, sampleRec.c_str(), nullptr, &err))
            error = err;
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

// Half the channels of each board: analog 1-8 and 17-24, digital 1-16 and
// 33-48 as numbered in print.
const std::vector<std::string> kSelection = {"--analog", "1-8,17-24", "--digital", "1-16,33-48"};

// Bytes of the sample buffers the reader sets up for that selection.
double SampleBufferBytes(const std::string& path) {
    RODAVEvoINFO t{};
    t.bKind = 1;
    std::snprintf(t.szFile, sizeof t.szFile, "%s", path.c_str());
    t.chn.nAC = 16;
    t.chn.nDC = 32;
    for (int k = 0; k < 16; ++k) t.chn.wAC[k] = static_cast<WORD>(k < 8 ? k : k + 8);
    for (int k = 0; k < 32; ++k) t.chn.wDC[k] = static_cast<WORD>(k < 16 ? k : k + 16);
    CWFDInfo reader(&t);
    if (!reader.ReadHdrInfo(nullptr, 0)) return 0;
    return static_cast<double>(reader.m_nFrames) * (reader.nAch * sizeof(float) + reader.nDch * sizeof(BYTE));
}

void BM_InfoProcess(benchmark::State& state) {
    Fixture& f = Data();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::vector<std::string> info = {WFDPRINT_CLI, "info", f.longRec};
    info.insert(info.end(), kSelection.begin(), kSelection.end());
    const std::vector<std::string> plain = {Dd(), "if=" + f.longRec, "of=/dev/null", "bs=32k", "status=none"};
    Best(plain, 1);  // into the page cache
    const Run r = Timed(state, info);
    if (!r.ok) return;
    const Run floor = Best(plain, 5);
    const double buffers = SampleBufferBytes(f.longRec);
    const long rss = r.maxRssKiB;
    state.counters["x_plain_read"] = r.wall / floor.wall;
    state.counters["x_plain_read_cpu"] = r.cpu / floor.cpu;
    state.counters["peak_rss_MiB"] = static_cast<double>(rss) / 1024.0;
    state.counters["buffers_MiB"] = buffers / (1024.0 * 1024.0);
    state.counters["x_rss_buffers"] = buffers > 0 ? static_cast<double>(rss) * 1024.0 / buffers : 0;
}
BENCHMARK(BM_InfoProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_RenderProcess(benchmark::State& state) {
    Fixture& f = Data();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const std::vector<std::string> render = {WFDPRINT_CLI, "render", f.sampleRec, "-o", f.prn};
    const std::vector<std::string> read = {Dd(), "if=" + f.sampleRec, "of=/dev/null", "bs=32k",
                                           "status=none"};
    Best(read, 1);
    const Run r = Timed(state, render);
    if (!r.ok) return;
    const auto bytes = std::filesystem::file_size(f.prn);
    const std::vector<std::string> write = {Dd(),
                                            "if=/dev/zero",
                                            "of=" + f.plainOut,
                                            "bs=64k",
                                            "count=" + std::to_string(bytes),
                                            "iflag=count_bytes",
                                            "status=none"};
    double floorWall = 1e9, floorCpu = 1e9;
    for (int k = 0; k < 5; ++k) {
        const Run a = Spawn(read), b = Spawn(write);
        floorWall = std::min(floorWall, a.wall + b.wall);
        floorCpu = std::min(floorCpu, a.cpu + b.cpu);
    }
    state.counters["prn_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["x_plain_rw"] = r.wall / floorWall;
    state.counters["x_plain_rw_cpu"] = r.cpu / floorCpu;
}
BENCHMARK(BM_RenderProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
