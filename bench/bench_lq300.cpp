// Cost of rendering a waveform band and sending it as ESC/P, next to the cost
// of plainly writing the same number of bytes to a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lq300/LQ300Doc.h"

namespace {

// One band on the wire: ESC * header, 3 bytes per column, ESC J 24 CR.
constexpr long kBandBytes = 5 + 3L * CLQ300Doc::kMaxWidth + 4;
// The output file is truncated after this many bands so that it stays small.
constexpr int kBandsPerFile = 512;

class TempFile {
public:
    TempFile() {
        std::string tmpl = "/tmp/bench_lq300-XXXXXX";
        const int fd = ::mkstemp(tmpl.data());
        if (fd >= 0) ::close(fd);
        m_path = tmpl;
    }
    ~TempFile() { ::unlink(m_path.c_str()); }
    const char* c_str() const { return m_path.c_str(); }

private:
    std::string m_path;
};

// Draws a band the way a waveform page does: axes, a dotted grid, dashed time
// markers, 16 analog traces made of slanted segments and 32 digital bars.
void DrawBand(CLQ300Doc& doc, int band) {
    const int w = doc.Width();
    doc.clearmap();
    doc.line(54, 0, 54, 24, 1, 0);  // time axis of the traces
    doc.line(0, 23, w, 23, 1, 0);   // band rule
    for (int r : {0, 6, 12, 18}) doc.line(54, r, w, r, 2, 2);
    for (int x = 254; x < w; x += 200) doc.line(x, 0, x, 24, 3, 3);
    for (int t = 0; t < 16; ++t) {
        int px = 54;
        int py = 12;
        for (int x = 66; x < w; x += 12) {
            const int y = 12 + static_cast<int>(11.0 * std::sin(0.013 * x + 0.7 * t + 0.05 * band));
            doc.line(px, py, x, y, 1, 0);
            px = x;
            py = y;
        }
    }
    for (int d = 0; d < 32; ++d) {
        const int row = d % 24;
        const int x0 = 54 + (d * 89 + band * 7) % (w - 400);
        doc.line(x0, row, x0 + 300, row, 1, 0);
    }
}

// Bands encoded and written through the document. redraw: each band is drawn
// first (the whole cost of a waveform band); otherwise one band drawn once is
// sent again and again (encoding and output alone).
void PrintBands(benchmark::State& state, bool redraw) {
    TempFile file;
    auto doc = std::make_unique<CLQ300Doc>();
    if (!doc->OpenPrintOutFile(file.c_str())) {
        state.SkipWithError("cannot open the output file");
        return;
    }
    doc->Init();
    if (!redraw) DrawBand(*doc, 0);
    int band = 0;
    for (auto _ : state) {
        if (redraw) DrawBand(*doc, band);
        doc->PrintMap();
        doc->GLF(24);
        if (++band % kBandsPerFile == 0) doc->OpenPrintOutFile(file.c_str());
    }
    doc->ClosePrintOutFile();
    state.counters["bands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * kBandBytes);
}

void BM_DrawAndPrintBand(benchmark::State& state) {
    PrintBands(state, true);
}
BENCHMARK(BM_DrawAndPrintBand);

void BM_PrintBand(benchmark::State& state) {
    PrintBands(state, false);
}
BENCHMARK(BM_PrintBand);

// The same bytes per band written straight to a file.
void BM_PlainWrite(benchmark::State& state) {
    TempFile file;
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the output file");
        return;
    }
    const std::vector<char> bytes(static_cast<std::size_t>(kBandBytes), '\x55');
    int band = 0;
    for (auto _ : state) {
        if (::write(fd, bytes.data(), bytes.size()) != kBandBytes) {
            state.SkipWithError("write failed");
            break;
        }
        if (++band % kBandsPerFile == 0) {
            ::lseek(fd, 0, SEEK_SET);
            if (::ftruncate(fd, 0) != 0) state.SkipWithError("truncate failed");
        }
    }
    ::close(fd);
    state.counters["bands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * kBandBytes);
}
BENCHMARK(BM_PlainWrite);

}  // namespace

BENCHMARK_MAIN();
