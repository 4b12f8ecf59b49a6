// The print job on a long recording (reader, header page, every waveform
// segment, the whole ESC/P stream written to its file) against the floor any
// job has to pay: a plain read of the recording and a plain write of as many
// bytes as the printout has. The ratio of the two is printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "layout/Layout.h"
#include "lq300/LQ300Doc.h"
#include "platform/Event.h"
#include "print/Render.h"
#include "wfd/WFDInfo.h"
#include "writer/RecordingWriter.h"

namespace {

struct Fixture {
    bench::ScratchFolder dir{"job"};
    std::string recording;
    std::string output;
    std::size_t outBytes = 0;

    Fixture() {
        recording = (dir / "long.dat").string();
        output = recording + ".prn";
        CSCFFile scf;
        wfdwriter::BuildStation(scf, 2);
        auto spec = wfdwriter::DefaultSpec(scf, 0, 600.0);  // 10 min: A/B, C and a long D segment
        std::string err;
        if (!wfdwriter::WriteRecording(scf, spec, recording.c_str(), nullptr, &err))
            std::fprintf(stderr, "bench_job: cannot write the recording: %s\n", err.c_str());
        else if (!bench::CacheAsStored(recording))
            std::fprintf(stderr, "bench_job: cannot put %s in the cache as stored\n", recording.c_str());
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

// Every channel of boards 0 and 1 (16 analog, 32 digital), the whole recording.
RODAVEvoINFO Task(const std::string& file) {
    RODAVEvoINFO t;
    std::memset(&t, 0, sizeof t);
    t.bKind = 1;
    t.bSegSel = 0;
    std::snprintf(t.szFile, sizeof t.szFile, "%s", file.c_str());
    t.chn.nAC = 16;
    t.chn.nDC = 32;
    for (WORD i = 0; i < 16; ++i) t.chn.wAC[i] = i;
    for (WORD i = 0; i < 32; ++i) t.chn.wDC[i] = i;
    return t;
}

void BM_JobToFile(benchmark::State& state) {
    Fixture& f = Data();
    RODAVEvoINFO task = Task(f.recording);
    for (auto _ : state) {
        if (!RenderTaskToFile(task, f.output.c_str())) {
            state.SkipWithError("the job failed");
            break;
        }
    }
    f.outBytes = std::filesystem::file_size(f.output);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.outBytes));
    state.counters["prn_bytes"] = static_cast<double>(f.outBytes);
}
BENCHMARK(BM_JobToFile)->Unit(benchmark::kMillisecond);

void BM_PlainReadWrite(benchmark::State& state) {
    Fixture& f = Data();
    if (!f.outBytes) {
        state.SkipWithError("run together with BM_JobToFile");
        return;
    }
    std::vector<char> buf(65535);
    std::string out = (f.dir / "plain.out").string();
    for (auto _ : state) {
        int in = ::open(f.recording.c_str(), O_RDONLY);
        while (::read(in, buf.data(), buf.size()) > 0) {
        }
        ::close(in);
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::size_t left = f.outBytes; left > 0;) {
            std::size_t n = left < buf.size() ? left : buf.size();
            if (::write(fd, buf.data(), n) <= 0) break;
            left -= n;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.outBytes));
}
BENCHMARK(BM_PlainReadWrite)->Unit(benchmark::kMillisecond);

// The job's two halves apart, in this process alone (no file written): the
// reading of the recording, and the drawing and encoding of its waveform
// segments into a document that has no output (the bytes are dropped).
void BM_ReadRecording(benchmark::State& state) {
    Fixture& f = Data();
    RODAVEvoINFO task = Task(f.recording);
    CEvent stop;
    for (auto _ : state) {
        CWFDInfo info(&task);
        if (!info.ReadHdrInfo(nullptr, 0) || !info.ReadData(nullptr, 0, stop)) {
            state.SkipWithError("the recording cannot be read");
            break;
        }
        benchmark::DoNotOptimize(info.m_nFrames);
    }
}
BENCHMARK(BM_ReadRecording)->Unit(benchmark::kMillisecond);

void BM_WaveformBands(benchmark::State& state) {
    Fixture& f = Data();
    RODAVEvoINFO task = Task(f.recording);
    CEvent stop;
    CWFDInfo info(&task);
    if (!info.ReadHdrInfo(nullptr, 0) || !info.ReadData(nullptr, 0, stop)) {
        state.SkipWithError("the recording cannot be read");
        return;
    }
    auto doc = std::make_unique<CLQ300Doc>();
    doc->Init();
    doc->SetWidth(info.m_nPageWidth);
    for (auto _ : state) {
        for (const SEG_PT& seg : info.m_arrSeg) {
            if (!layout::PrintSeg(*doc, info, static_cast<int>(seg.spt), static_cast<int>(seg.ept), stop)) {
                state.SkipWithError("a segment failed");
                return;
            }
        }
    }
    state.counters["frames"] = static_cast<double>(info.m_nFrames);
}
BENCHMARK(BM_WaveformBands)->Unit(benchmark::kMillisecond);

}  // namespace

// The usual table, then the ratio job / plain I/O.
int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, [](const bench::RunTimes& t) {
        auto job = t.find("BM_JobToFile"), plain = t.find("BM_PlainReadWrite");
        if (job != t.end() && plain != t.end() && plain->second > 0)
            std::printf("job / plain read+write: %.1f\n", job->second / plain->second);
    });
}
