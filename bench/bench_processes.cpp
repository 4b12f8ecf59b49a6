// Whole processes as a user runs them, side by side with the floor any such
// process pays:
//   `wfdprint info` of a long two-board recording (1.5 million frames, 16
//   analog and 32 digital channels chosen) against `dd bs=32k` of the same
//   cached file, and its peak resident size against the bytes of its sample
//   buffers, also less what the same command holds on a 0.01 s recording (the
//   program and its libraries);
//   `wfdprint render` of a long sample recording against `dd` reading the
//   recording plus `dd` writing as many bytes as the printout has (64 KiB
//   blocks), and against the same written as the command writes it: in
//   65535-byte blocks, then also flushed to disk before it is named.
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

#include "BenchSupport.h"
#include "print/RODAVEvo.h"
#include "wfd/WFDInfo.h"
#include "writer/RecordingWriter.h"

extern char** environ;

namespace {

constexpr DWORD kLongFrames = 1500000;
constexpr double kRenderSeconds = 1800;  // a printout of about 66 MB

constexpr const char* kMeasureFlag = "--measure-child";

std::string Self() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

struct Run {
    bool ok = false;
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds of the child
    long maxRssKiB = 0;
};

// Runs argv (argv[0] a path) with standard output to /dev/null, as a child of
// this process; the measures of that child alone.
Run Measure(char** argv) {
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    rusage ru{};
    if (::wait4(pid, &status, 0, &ru) != pid) return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    r.maxRssKiB = ru.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Runs args through a fresh copy of this program (see main): a child's peak
// resident size counts what its parent held when it was started, and this
// process holds the recordings' writer and reader by then.
Run Spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all = {Self(), kMeasureFlag};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    Run r;
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    char text[128] = {};
    std::size_t got = 0;
    for (ssize_t n; got < sizeof text - 1 && (n = ::read(fds[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<std::size_t>(n);
    ::close(fds[0]);
    int status = 0;
    if (!started || ::waitpid(pid, &status, 0) != pid) return r;
    int ok = 0;
    if (std::sscanf(text, "%d %lf %lf %ld", &ok, &r.wall, &r.cpu, &r.maxRssKiB) == 4) r.ok = ok != 0;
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

// The benchmark loop over one command: its best wall and CPU time (as the
// floor's, so that a busy moment of a shared machine weighs on neither) and
// largest resident size; not ok (and the benchmark skipped) when a run failed.
Run Timed(benchmark::State& state, const std::vector<std::string>& args) {
    Run best;
    best.wall = best.cpu = 1e9;
    for (auto _ : state) {
        const Run r = Spawn(args);
        if (!r.ok) {
            state.SkipWithError((args[1] + " failed").c_str());
            return r;
        }
        best.wall = std::min(best.wall, r.wall);
        best.cpu = std::min(best.cpu, r.cpu);
        best.maxRssKiB = std::max(best.maxRssKiB, r.maxRssKiB);
    }
    best.ok = state.iterations() > 0;
    return best;
}

std::string Dd() {
    for (const char* p : {"/usr/bin/dd", "/bin/dd"})
        if (::access(p, X_OK) == 0) return p;
    return "dd";
}

struct Fixture {
    bench::ScratchFolder dir{"processes"};
    std::string longRec;    // kind 1, two boards, one long A/B segment
    std::string sampleRec;  // what `wfdprint sample` writes, long
    std::string shortRec;   // the same, 0.01 s: the process without the samples
    std::string prn;
    std::string plainOut;
    std::string error;

    Fixture() {
        longRec = (dir / "long.dat").string();
        sampleRec = (dir / "sample.dat").string();
        shortRec = (dir / "short.dat").string();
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
        spec = wfdwriter::DefaultSpec(scf, 1, 0.01);
        if (error.empty() && !wfdwriter::WriteRecording(scf, spec, shortRec.c_str(), nullptr, &err))
            error = err;
        for (const std::string* p : {&longRec, &sampleRec})
            if (error.empty() && !bench::CacheAsStored(*p))
                error = "cannot put " + *p + " in the cache as stored";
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
    // What the process holds before any samples: its code, libraries, configuration.
    std::vector<std::string> base = {WFDPRINT_CLI, "info", f.shortRec};
    base.insert(base.end(), kSelection.begin(), kSelection.end());
    const double baseKiB = static_cast<double>(Best(base, 3).maxRssKiB);
    state.counters["x_plain_read"] = r.wall / floor.wall;
    state.counters["x_plain_read_cpu"] = r.cpu / floor.cpu;
    state.counters["peak_rss_MiB"] = static_cast<double>(rss) / 1024.0;
    state.counters["buffers_MiB"] = buffers / (1024.0 * 1024.0);
    state.counters["x_rss_buffers"] = buffers > 0 ? static_cast<double>(rss) * 1024.0 / buffers : 0;
    state.counters["base_rss_MiB"] = baseKiB / 1024.0;
    state.counters["x_added_rss_buffers"] =
        buffers > 0 ? (static_cast<double>(rss) - baseKiB) * 1024.0 / buffers : 0;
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
    auto write = [&](const char* bs, std::vector<std::string> more) {
        std::vector<std::string> a = {Dd(),
                                      "if=/dev/zero",
                                      "of=" + f.plainOut,
                                      bs,
                                      "count=" + std::to_string(bytes),
                                      "iflag=count_bytes",
                                      "status=none"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // The printout is written in the document's 65535-byte blocks, which on
    // a file system caching in large pages costs more than 64 KiB ones, and
    // flushed to disk before it takes its name: the same write in those
    // blocks, and then also flushed, show what each costs.
    struct Floor {
        std::vector<std::string> write;
        double wall = 1e9, cpu = 1e9;
    } floors[] = {{write("bs=64k", {})}, {write("bs=65535", {})}, {write("bs=65535", {"conv=fsync"})}};
    for (int k = 0; k < 5; ++k) {
        for (Floor& fl : floors) {
            const Run a = Spawn(read), b = Spawn(fl.write);
            fl.wall = std::min(fl.wall, a.wall + b.wall);
            fl.cpu = std::min(fl.cpu, a.cpu + b.cpu);
        }
    }
    state.counters["prn_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const char* names[] = {"x_plain_rw", "x_blocks_rw", "x_synced_blocks_rw"};
    for (int i = 0; i < 3; ++i) {
        state.counters[names[i]] = r.wall / floors[i].wall;
        state.counters[std::string(names[i]) + "_cpu"] = r.cpu / floors[i].cpu;
    }
}
BENCHMARK(BM_RenderProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

// `--measure-child COMMAND...`: runs COMMAND and prints "ok wall cpu maxrss".
int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == kMeasureFlag) {
        const Run r = Measure(argv + 2);
        std::printf("%d %.9f %.9f %ld\n", r.ok ? 1 : 0, r.wall, r.cpu, r.maxRssKiB);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
