// wfdprint render RECORDING -o OUT.prn [selection]: the printout the print job
// would send, written to OUT.prn instead of the printer.
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Command.h"
#include "ComtradeInput.h"
#include "Output.h"
#include "Selection.h"
#include "StationConfig.h"
#include "Term.h"
#include "platform/Event.h"
#include "platform/HostWindow.h"
#include "platform/StatusText.h"
#include "print/Render.h"

namespace {

constexpr const char* kUsage =
    "Usage: wfdprint render RECORDING -o OUT.prn [selection options]\n"
    "\n"
    "Reads RECORDING as the print job does and writes the whole printout (the\n"
    "ESC/P bytes for the LQ-300: header page, report, waveform segments) to\n"
    "OUT.prn; nothing is sent to a printer. The status texts of the job are\n"
    "shown as they arrive, errors on standard error.\n"
    "\n"
    "The printout is written to a temporary file in OUT.prn's folder and takes\n"
    "the name OUT.prn only once it is complete: on failure, Ctrl-C, SIGTERM or\n"
    "SIGHUP the temporary file goes and an existing OUT.prn stays as it was.\n"
    "An OUT that is not a regular file (a device, a FIFO, - for standard\n"
    "output) is written directly and never removed.\n"
    "A COMTRADE .cfg or .cff is rendered through a temporary recording\n"
    "imported from it.\n"
    "\n"
    "%s"
    "\n"
    "%s";

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

static int RunRender(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf(kUsage, kSelectionHelp, cli::kExitHelp);
        return cli::kDone;
    }
    // -o OUT is ours; everything else is the recording and the selection.
    std::string out;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && (!std::strcmp(argv[i], "-o") || !std::strcmp(argv[i], "--output")) && i + 1 < argc) {
            out = argv[++i];
            continue;
        }
        rest.push_back(argv[i]);
    }
    RODAVEvoINFO task;
    std::string err;
    if (out.empty()) err = "-o OUT.prn is required";
    if (err.empty()) ParseTaskArgs(static_cast<int>(rest.size()), rest.data(), task, err);
    if (!err.empty()) {
        std::fprintf(stderr, "wfdprint render: %s\n\n", cli::Escape(err).c_str());
        std::fprintf(stderr, kUsage, kSelectionHelp, cli::kExitHelp);
        return cli::kUsage;
    }
    if (!OpenComtradeInput(task, err)) return cli::Fail("render", err);
    const std::string file(task.szFile);
    if (!CheckRecordingKind(file, err)) return cli::Fail("render", err);
    // Never write the printout over what the job is about to read.
    const std::string report = ReportFileName(file);
    if (SameFile(out, file) || SameFile(out, report))
        return cli::Usage("render", out + " is the recording or its report; choose another output", "");

    // Taken by the loop below; the job's thread inherits the blocked mask.
    cli::BlockStopSignals();
    CliOutput output;
    if (!output.Open(out, err)) return cli::Fail("render", err);
    // With the printout on standard output, the texts go to standard error.
    FILE* info = out == "-" ? stderr : stdout;

    const UINT uMsg = StatusMessage();
    std::atomic<bool> noChannel{false};
    HWND hWnd = CreateHostWindow([&](HWND, UINT msg, WPARAM code, LPARAM text) -> LRESULT {
        if (msg != uMsg) return 0;
        cli::ShowStatus(static_cast<unsigned>(code), reinterpret_cast<const char*>(text), info);
        if (IsNoChannelText(reinterpret_cast<const char*>(text))) noChannel = true;
        return 0;
    });
    int ok = 0, outError = 0;
    bool stopped = false;
    {
        CEvent stop;
        RenderOptions opt;
        opt.hWnd = hWnd;
        opt.uMsg = uMsg;
        opt.pStop = &stop;
        opt.pnOutError = &outError;
        // The printout is flushed to disk before it takes its name.
        opt.bWriteBehind = !output.Direct();
        std::atomic<bool> finished{false};
        cli::JobWait wait;
        std::thread job([&] {
            ok = RenderTaskToFile(task, output.WritePath().c_str(), opt);
            finished = true;
            wait.Ended();
        });
        // A stop request is repeated until the job has ended, since the job
        // clears it between its steps.
        while (!finished) {
            if (wait.Wait(stopped ? 1 : 50) > 0) stopped = true;
            if (stopped) stop.SetEvent();
        }
        job.join();
    }
    DestroyHostWindow(hWnd);
    if (ok && !stopped && output.Commit(err)) {
        struct stat st {};
        if (!output.Direct() && ::stat(out.c_str(), &st) == 0)
            std::fprintf(info, "wrote %lld bytes to %s\n", static_cast<long long>(st.st_size),
                         cli::Escape(out).c_str());
        else
            std::fprintf(info, "wrote the printout to %s\n", cli::Escape(out).c_str());
        return cli::kDone;
    }
    output.Discard();
    if (stopped) return cli::Fail("render", "stopped");
    const std::string trouble = RecordingTrouble(file);
    if (!ok && !trouble.empty()) return cli::Fail("render", trouble);
    if (!ok && noChannel) return cli::Fail("render", NoChannelHint(file));
    if (ok) return cli::Fail("render", err);  // the rename failed
    // The job has said what failed; the output it could not write is named.
    if (outError) return cli::FailPath("render", out, outError, "cannot write");
    return cli::kFailed;
}

WFD_COMMAND(render, "render", "RECORDING -o OUT.prn [selection options]",
            "write the printout of a recording to a file instead of the printer", RunRender);
