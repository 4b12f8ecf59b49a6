// wfdprint render RECORDING -o OUT.prn [selection]: the printout the print job
// would send, written to OUT.prn instead of the printer.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Command.h"
#include "Selection.h"
#include "platform/Gbk.h"
#include "platform/HostWindow.h"
#include "platform/WinFile.h"
#include "print/PrintMessages.h"
#include "print/Render.h"

// Defined in cmd_print.cpp: RECORDING and the selection options into a task.
bool ParseTaskArgs(int argc, char** argv, RODAVEvoINFO& task, std::string& err);

namespace {

constexpr const char* kUsage =
    "Usage: wfdprint render RECORDING -o OUT.prn [selection options]\n"
    "\n"
    "Reads RECORDING as the print job does and writes the whole printout (the\n"
    "ESC/P bytes for the LQ-300: header page, report, waveform segments) to\n"
    "OUT.prn, created or overwritten; nothing is sent to a printer. The status\n"
    "texts of the job are shown as they arrive. On failure, and on Ctrl-C, no\n"
    "partial printout is left behind: an OUT.prn the job began is removed; one\n"
    "that was there before stays as it was if the job fails before writing it.\n"
    "\n"
    "%s"
    "\n"
    "Exits with 0 when the printout is complete, 1 when the job failed or was\n"
    "stopped, 2 on wrong arguments.\n";

bool SameFile(const char* a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a, &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

static int RunRender(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf(kUsage, kSelectionHelp);
        return 0;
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
        std::fprintf(stderr, "wfdprint render: %s\n\n", err.c_str());
        std::fprintf(stderr, kUsage, kSelectionHelp);
        return 2;
    }
    // Never write the printout over what the job is about to read.
    const std::string file(task.szFile);
    std::string report = file.size() > 4 ? file.substr(0, file.size() - 4) + ".rpt" : ".rpt";
    if (SameFile(out.c_str(), file) || SameFile(out.c_str(), report)) {
        std::fprintf(stderr, "wfdprint render: %s is the recording or its report; choose another output\n",
                     out.c_str());
        return 2;
    }

    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    const UINT uMsg = RegisterWindowMessageA("$TQRM_PRINTER_INFO$");
    HWND hWnd = CreateHostWindow([&](HWND, UINT msg, WPARAM code, LPARAM text) -> LRESULT {
        if (msg == uMsg && text)
            std::printf("%s%s\n", code == PRN_MSG_ERROR ? "error: " : "",
                        GbkToUtf8(reinterpret_cast<const char*>(text)).c_str());
        std::fflush(stdout);
        return 0;
    });
    int ok = 0, stage = 0;
    {
        CEvent stop;
        RenderOptions opt;
        opt.hWnd = hWnd;
        opt.uMsg = uMsg;
        opt.pStop = &stop;
        std::atomic<bool> finished{false};
        std::thread job([&] {
            ok = RenderTaskToFile(task, out.c_str(), opt, &stage);
            finished = true;
        });
        bool stopping = false;
        while (!finished) {
            timespec tick{0, 50 * 1000 * 1000};
            int sig = sigtimedwait(&sigs, nullptr, &tick);
            if (sig == SIGINT || sig == SIGTERM) stopping = true;
            if (stopping) stop.SetEvent();
        }
        job.join();
        // A partial printout is never left where a complete one is expected.
        if (!ok && stage == kRenderWritten) DeleteFileA(out.c_str());
    }
    DestroyHostWindow(hWnd);
    // The job's own text names the recording; say which file could not be made.
    if (!ok && stage == kRenderOpen) std::fprintf(stderr, "wfdprint render: cannot create %s\n", out.c_str());
    if (ok) {
        struct stat st {};
        ::stat(out.c_str(), &st);
        std::printf("wrote %lld bytes to %s\n", static_cast<long long>(st.st_size), out.c_str());
    }
    return ok ? 0 : 1;
}

WFD_COMMAND(render, "render", "RECORDING -o OUT.prn [selection options]",
            "write the printout of a recording to a file instead of the printer", RunRender);
