// wfdprint sample: writes a synthetic recording (and its text report) with
// the recording writer: a station with two buses, four lines, a transformer
// and DC channels, and a line-1 phase-A ground fault at the trigger.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Command.h"
#include "scf/SCFFile.h"
#include "writer/RecordingWriter.h"

namespace {

const char* const kUsage =
    "Usage: wfdprint sample OUT [--kind 0|1|2|3] [--seconds S] [--boards N] [--force]\n"
    "\n"
    "Writes a synthetic recording to OUT and its text report beside it (OUT with\n"
    "its last four characters replaced by \".rpt\"): a 50 Hz station with two\n"
    "220 kV buses, four lines, a main transformer and DC channels; 40 ms before\n"
    "the trigger, then a phase-A ground fault on line 1 (voltage collapse,\n"
    "fault current with a decaying DC part, trip at 20 ms, breaker open at\n"
    "60 ms).\n"
    "\n"
    "  --kind K      0, 1, 2: per-board blocks with A (5 kHz, to 0.2 s), C (1 kHz,\n"
    "                to 1 s) and D (50 Hz) segments; 3: one frame stream, A then\n"
    "                C (default 0)\n"
    "  --seconds S   length after the trigger's pre-time, 0.01 to 3600 (default 2)\n"
    "  --boards N    analog boards, 1 to 6 (default 2); boards past the second\n"
    "                carry four more lines each\n"
    "  --force       replace OUT and its report when they exist\n"
    "\n"
    "Exits with 0 when both files are written, 1 when they cannot be (nothing is\n"
    "left behind then), 2 on wrong arguments.\n";

bool Exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "wfdprint sample: %s\n", why.c_str());
    return 1;
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "wfdprint sample: %s\n%s", why.c_str(), kUsage);
    return 2;
}

int RunSample(int argc, char** argv) {
    std::string out;
    long kind = 0, boards = 2;
    double seconds = 2.0;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (a == "--force") {
            force = true;
            continue;
        }
        if (a == "--kind" || a == "--seconds" || a == "--boards") {
            if (i + 1 >= argc) return Usage(a + " needs a value");
            const char* v = argv[++i];
            char* end = nullptr;
            errno = 0;
            if (a == "--seconds") {
                seconds = std::strtod(v, &end);
                if (errno || !*v || *end || !(seconds >= 0.01 && seconds <= 3600))
                    return Usage("--seconds takes 0.01 to 3600: '" + std::string(v) + "'");
            } else {
                const long n = std::strtol(v, &end, 10);
                const long lo = a == "--kind" ? 0 : 1, hi = a == "--kind" ? 3 : 6;
                if (errno || !*v || *end || n < lo || n > hi)
                    return Usage(a + " takes " + std::to_string(lo) + " to " + std::to_string(hi) + ": '" +
                                 v + "'");
                (a == "--kind" ? kind : boards) = n;
            }
            continue;
        }
        if (a.rfind("--", 0) == 0 || !out.empty()) return Usage("unexpected argument '" + a + "'");
        out = a;
    }
    if (out.empty()) return Usage("no output file given");

    const std::string report = wfdwriter::ReportPath(out);
    if (!force) {
        for (const std::string& p : {out, report})
            if (Exists(p)) return Fail(p + ": exists (--force replaces it)");
    }

    CSCFFile scf;
    wfdwriter::BuildStation(scf, static_cast<int>(boards));
    const wfdwriter::RecordingSpec spec = wfdwriter::DefaultSpec(scf, static_cast<WORD>(kind), seconds);

    // Written under a temporary name and renamed once complete, so that a
    // failure leaves nothing behind and an old file is replaced whole.
    std::string tmp = out + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return Fail(out + ": cannot create: " + std::strerror(errno));
    ::close(fd);
    std::string err;
    wfdwriter::RecordingLayout layout;
    if (!wfdwriter::WriteRecording(scf, spec, tmp.c_str(), &layout, &err)) {
        ::unlink(tmp.c_str());
        return Fail(out + ": " + err.substr(err.find(": ") == std::string::npos ? 0 : err.find(": ") + 2));
    }
    if (!wfdwriter::WriteReport(scf, spec, out, &err)) {
        ::unlink(tmp.c_str());
        return Fail(err);
    }
    if (::rename(tmp.c_str(), out.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        ::unlink(report.c_str());
        return Fail(out + ": " + why);
    }
    std::printf("wrote %s: kind %ld, %ld board%s, %u frames, %llu bytes\n", out.c_str(), kind, boards,
                boards == 1 ? "" : "s", layout.nFrames, static_cast<unsigned long long>(layout.nFileSize));
    std::printf("wrote %s\n", report.c_str());
    return 0;
}

}  // namespace

WFD_COMMAND(sample, "sample", "OUT [--kind 0|1|2|3] [--seconds S] [--boards N] [--force]",
            "write a synthetic recording and its report with the recording writer", RunSample);
