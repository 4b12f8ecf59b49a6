// wfdprint comtrade: a recording out to COMTRADE, and a COMTRADE record in
// as a recording.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Command.h"
#include "Output.h"
#include "Selection.h"
#include "Term.h"
#include "comtrade/Comtrade.h"
#include "print/RODAVEvo.h"
#include "writer/RecordingWriter.h"

namespace {

constexpr const char* kUsage =
    "Usage: wfdprint comtrade RECORDING OUTDIR [options] [selection options]\n"
    "       wfdprint comtrade import IN.cfg|IN.cff OUT.dat [--encoding E]\n"
    "\n"
    "The first form reads RECORDING as a print job does and writes what the\n"
    "reader gives as a COMTRADE record (IEEE C37.111) into OUTDIR (made when\n"
    "missing): NAME.cfg, NAME.dat and, when the recording has a report, NAME.hdr,\n"
    "or one NAME.cff; NAME is the recording's name without its extension.\n"
    "Analog values are the secondary values the reader computes (AC channels\n"
    "without the DC offset it removes), with the primary/secondary ratios of\n"
    "their groups; times are the reader's frame times, one rate run per run of\n"
    "equal segment marks.\n"
    "\n"
    "  --format F       binary32 (default), binary, float32 or ascii\n"
    "  --revision Y     2013 (default) or 1999 (ASCII and BINARY only)\n"
    "  --cff            one .cff file (2013 only)\n"
    "  --encoding E     utf-8 (default) or gbk: how names are written\n"
    "\n"
    "Without selection options every channel in use is written; with them, the\n"
    "channels the print task they make would print.\n"
    "\n"
    "%s"
    "\n"
    "The second form reads IN.cfg (with IN.dat, IN.hdr and IN.inf beside it) or\n"
    "IN.cff and writes the recording OUT.dat (and the header as its report\n"
    "OUT.rpt) through the recording writer, with a station configuration made\n"
    "from the channels: a unit per circuit, voltage and current groups with the\n"
    "channels' ratios. COMTRADE channel n becomes recording channel n. At most\n"
    "96 analog and 192 status channels (the rest are named in a warning) and 3\n"
    "distinct sampling rates. A .dat that ends early is read up to its last\n"
    "whole sample, with a warning.\n"
    "\n"
    "  --encoding E     auto (default: UTF-8 when valid, else GBK), utf-8, gbk\n"
    "                   or latin1: how the names in the files are read\n"
    "\n"
    "info, render and print also take a .cfg or .cff in place of a recording.\n"
    "\n"
    "Outputs are written under a temporary name and renamed when complete.\n"
    "\n"
    "%s";

std::string UsageText() {
    std::vector<char> buf(8192);
    std::snprintf(buf.data(), buf.size(), kUsage, kSelectionHelp, cli::kExitHelp);
    return buf.data();
}

int Usage(const std::string& err) {
    return cli::Usage("comtrade", err, UsageText());
}

int Fail(const std::string& err) {
    return cli::Fail("comtrade", err);
}

// Writes `bytes` whole to `path` (through a temporary beside it).
bool WriteWhole(const std::string& path, const std::string& bytes, std::string& err) {
    CliOutput out;
    return out.Open(path, err) && out.Write(bytes.data(), bytes.size(), err) && out.Commit(err);
}

int Export(int argc, char** argv) {
    Selection sel;
    bool anySel = false, cff = false;
    comtrade::WriteOptions opt;
    std::vector<std::string> pos;
    std::string err;
    for (int i = 1; i < argc;) {
        const int n = ParseSelectionOption(argc, argv, i, sel, err);
        if (n < 0) return Usage(err);
        if (n > 0) {
            anySel = true;
            i += n;
            continue;
        }
        const std::string a = argv[i];
        const bool valued = a == "--format" || a == "--revision" || a == "--encoding";
        if (valued && i + 1 >= argc) return Usage(a + " needs a value");
        const std::string v = valued ? argv[i + 1] : "";
        if (a == "--format") {
            if (v == "binary")
                opt.format = comtrade::Format::Binary;
            else if (v == "binary32")
                opt.format = comtrade::Format::Binary32;
            else if (v == "float32")
                opt.format = comtrade::Format::Float32;
            else if (v == "ascii")
                opt.format = comtrade::Format::Ascii;
            else
                return Usage("--format takes binary, binary32, float32 or ascii: '" + v + "'");
        } else if (a == "--revision") {
            if (v != "2013" && v != "1999") return Usage("--revision takes 2013 or 1999: '" + v + "'");
            opt.revision = std::stoi(v);
        } else if (a == "--encoding") {
            if (v == "utf-8" || v == "utf8")
                opt.encoding = comtrade::Encoding::Utf8;
            else if (v == "gbk")
                opt.encoding = comtrade::Encoding::Gbk;
            else
                return Usage("--encoding takes utf-8 or gbk: '" + v + "'");
        } else if (a == "--cff") {
            cff = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else {
            pos.push_back(a);
        }
        i += valued ? 2 : 1;
    }
    if (pos.size() != 2) return Usage("give a recording and an output folder");
    if (opt.revision == 1999 && opt.format != comtrade::Format::Ascii &&
        opt.format != comtrade::Format::Binary)
        return Usage("the 1999 revision has ASCII and BINARY data only");
    if (cff && opt.revision != 2013) return Usage("a .cff exists in the 2013 revision only");
    const std::string& recording = pos[0];
    const std::string& outDir = pos[1];
    RODAVEvoINFO task{};
    if (anySel && !MakeTask(sel, recording, task, err)) return Usage(err);

    std::printf("reading %s\n", cli::Escape(recording).c_str());
    std::fflush(stdout);
    comtrade::Record rec;
    if (!comtrade::RecordingToRecord(recording, anySel ? &task : nullptr, rec, err)) return Fail(err);
    std::printf("%zu analog and %zu status channels, %zu samples\n", rec.cfg.analog.size(),
                rec.cfg.digital.size(), rec.Samples());

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) return Fail(outDir + ": " + ec.message());
    std::string stem = std::filesystem::path(recording).stem().string();
    if (stem.empty()) stem = "recording";
    const std::string base = (std::filesystem::path(outDir) / stem).string();
    std::vector<std::pair<std::string, std::string>> outputs;
    if (cff) {
        std::string bytes;
        if (!comtrade::BuildCff(rec, opt, bytes, err)) return Fail(err);
        outputs.push_back({base + ".cff", std::move(bytes)});
    } else {
        comtrade::Files files;
        if (!comtrade::BuildFiles(rec, opt, files, err)) return Fail(err);
        outputs.push_back({base + ".cfg", std::move(files.cfg)});
        outputs.push_back({base + ".dat", std::move(files.dat)});
        if (!files.hdr.empty()) outputs.push_back({base + ".hdr", std::move(files.hdr)});
    }
    // The .cfg goes last: a reader never finds a .cfg whose .dat is not complete.
    for (std::size_t k = outputs.size(); k-- > 0;) {
        if (!WriteWhole(outputs[k].first, outputs[k].second, err)) return Fail(err);
        std::printf("wrote %s (%zu bytes)\n", cli::Escape(outputs[k].first).c_str(),
                    outputs[k].second.size());
    }
    return 0;
}

int Import(int argc, char** argv) {
    comtrade::ReadOptions ropt;
    std::vector<std::string> pos;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--encoding") {
            if (i + 1 >= argc) return Usage("--encoding needs a value");
            const std::string v = argv[++i];
            if (v == "auto")
                ropt.encoding = comtrade::Encoding::Auto;
            else if (v == "utf-8" || v == "utf8")
                ropt.encoding = comtrade::Encoding::Utf8;
            else if (v == "gbk")
                ropt.encoding = comtrade::Encoding::Gbk;
            else if (v == "latin1" || v == "iso-8859-1")
                ropt.encoding = comtrade::Encoding::Latin1;
            else
                return Usage("--encoding takes auto, utf-8, gbk or latin1: '" + v + "'");
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 2) return Usage("import takes a .cfg or .cff and the recording to write");
    if (!comtrade::IsComtradePath(pos[0])) return Usage(pos[0] + " is no .cfg or .cff");
    const std::string& out = pos[1];
    std::string err;
    comtrade::Record rec;
    std::vector<std::string> warnings;
    if (!comtrade::ReadRecord(pos[0], ropt, rec, err, &warnings)) return Fail(err);

    // The recording and its report go to temporaries beside them, renamed when both are complete.
    CliOutput datOut, rptOut;
    if (!datOut.Open(out, err)) return Fail(err);
    const bool report = !rec.header.empty();
    if (report && !rptOut.Open(wfdwriter::ReportPath(out), err)) return Fail(err);
    const std::string rptPath = report ? rptOut.WritePath() : std::string();
    const bool ok =
        comtrade::RecordToRecording(rec, datOut.WritePath(), err, &warnings, report ? &rptPath : nullptr);
    for (const auto& w : warnings)
        std::fprintf(stderr, "wfdprint comtrade: warning: %s\n", cli::Escape(w).c_str());
    if (!ok) return Fail(err);
    if ((report && !rptOut.Commit(err)) || !datOut.Commit(err)) return Fail(err);
    std::printf("wrote %s: %zu analog and %zu status channels, %zu samples\n", cli::Escape(out).c_str(),
                std::min<std::size_t>(rec.cfg.analog.size(), 96),
                std::min<std::size_t>(rec.cfg.digital.size(), 192), rec.Samples());
    return 0;
}

int RunComtrade(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(UsageText().c_str(), stdout);
        return cli::kDone;
    }
    if (argc >= 2 && !std::strcmp(argv[1], "import")) return Import(argc, argv);
    return Export(argc, argv);
}

}  // namespace

WFD_COMMAND(comtrade, "comtrade", "RECORDING OUTDIR [options] | import IN.cfg OUT.dat",
            "export a recording to COMTRADE, or import a COMTRADE record", RunComtrade);
