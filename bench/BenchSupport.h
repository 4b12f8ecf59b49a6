// What several benchmark programs share: the plain read they compare with,
// a wall and CPU clock, and a console table followed by ratios of the runs.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Reads the whole file in pieces of `piece` bytes; the bytes read.
inline std::size_t PlainRead(const std::string& path, std::size_t piece) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::vector<char> buf(piece);
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::size_t>(n);
    ::close(fd);
    return total;
}

// Puts a file just written into the page cache as a reader finds a stored
// recording: on disk, dropped from the cache and read back. How the cache
// holds it matters: as the writer left it, in its small writes' pieces, a
// plain read costs more than after read-ahead (in large pieces), so a ratio
// against the first would flatter what is measured.
inline bool CacheAsStored(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok && PlainRead(path, 1 << 20) > 0;
}

// Wall and CPU seconds since a start, the CPU time because the machine may be
// shared: waiting for a core is no cost of the code measured.
struct Clock {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = Cpu();

    static double Cpu() {
        timespec ts{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    double Wall() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    }
    double CpuSince() const { return Cpu() - cpu; }
};

// A folder of its own for a benchmark's files, removed with everything in it
// when the program ends; it stands for its path.
struct ScratchFolder : std::filesystem::path {
    explicit ScratchFolder(const char* name)
        : std::filesystem::path(std::filesystem::temp_directory_path() /
                                ("wfd-bench-" + std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(*this);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(*this, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// Mean real seconds an iteration, by benchmark name, of the runs that worked.
using RunTimes = std::map<std::string, double>;

// Runs the benchmarks with the usual table, then hands the run times to
// `ratios`, which prints what the program compares. The body of main().
inline int RunWithRatios(int argc, char** argv, std::function<void(const RunTimes&)> ratios) {
    class Reporter : public benchmark::ConsoleReporter {
    public:
        explicit Reporter(std::function<void(const RunTimes&)> f)
            : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular), m_ratios(std::move(f)) {}
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const auto& r : runs)
                if (!r.error_occurred && r.iterations > 0)
                    m_time[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
            ConsoleReporter::ReportRuns(runs);
        }
        void Finalize() override {
            ConsoleReporter::Finalize();
            m_ratios(m_time);
        }

    private:
        std::function<void(const RunTimes&)> m_ratios;
        RunTimes m_time;
    };
    benchmark::Initialize(&argc, argv);
    Reporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
