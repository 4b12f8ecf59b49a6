// wfdprint info: runs the recording reader as a print job would and shows
// what it made of the recording, for people or (--json) for machines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "ComtradeInput.h"
#include "Json.h"
#include "Paper.h"
#include "Selection.h"
#include "StateChanges.h"
#include "StationConfig.h"
#include "Term.h"
#include "platform/Event.h"
#include "platform/Gbk.h"
#include "platform/HostWindow.h"
#include "wfd/WFDInfo.h"

namespace {

const char* const kUsageHead =
    "Usage: wfdprint info RECORDING [selection] [--json] [--samples]\n"
    "\n"
    "Reads RECORDING with the print task the selection makes, as a print job\n"
    "does, and shows the header, the title, the channels with their units and\n"
    "factors, the frames and segments, the RMS table in primary units, the\n"
    "maxima and the layout numbers, the paper the printout takes (header page\n"
    "and each segment) and about how long the LQ-300 prints it, then every\n"
    "status text the reader sent. The time assumes 360-dpi bit images at the\n"
    "printer's letter-quality head speed, 7.5 inches a second, one pass per\n"
    "band, and 2 inches a second of paper feed.\n"
    "\n"
    "  --json           the reader's members by their own names, \"paper\":\n"
    "                   {header, segments, total} each as {mm, seconds}, and\n"
    "                   \"messages\": every status text as {code, text}\n"
    "  --samples        with --json: also the frame index (m_pfrmInfo) and\n"
    "                   every channel's samples (lpMem)\n"
    "\n"
    "Recordings of kind 3 (one frame stream) have no boards: choose their\n"
    "channels with --unit or a channel list. A COMTRADE .cfg or .cff is read\n"
    "through a temporary recording imported from it (wfdprint comtrade import).\n"
    "\n";
const char* const kUsageTail =
    "\n"
    "Text read from the recording (magic, names, title) is shown with its\n"
    "control characters escaped (\\e, \\xNN).\n"
    "\n"
    "Exit status: 0 the reader accepted the recording, 1 it refused it (its\n"
    "status text is shown either way; why, when the system can tell, on\n"
    "standard error), 2 wrong usage.\n";

constexpr UINT kMsg = 0xC001;

struct Message {
    WPARAM code;
    std::string text;  // UTF-8
};

// A fixed GBK field as UTF-8; Show() escapes it for the terminal.
template <std::size_t N>
std::string U8(const char (&field)[N]) {
    return GbkToUtf8(std::string_view(field, strnlen(field, N)));
}

template <std::size_t N>
std::string Show(const char (&field)[N]) {
    return cli::Escape(U8(field));
}

const char* TypeName(BYTE t) {
    switch (t) {
        case CHN_ACU:
            return "ACU";
        case CHN_ACI:
            return "ACI";
        case CHN_DCU:
            return "DCU";
        case CHN_DCI:
            return "DCI";
        case CHN_HF:
            return "HF";
        case CHN_DIG:
            return "DIG";
        default:
            return "-";
    }
}

// Channel number as printed (1-based), from the record's board and input.
int Number(const CWFDInfo& r, const PRNCHNL_INFO& c, bool digital) {
    if (r.m_head.wKind == 3) return c.bIndex + 1;
    return c.bBoard * (digital ? 32 : 16) + c.bIndex + 1;
}

// `utf8` padded with blanks to `cols` terminal columns (CJK characters take two).
std::string Pad(const std::string& utf8, std::size_t cols) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        width += len >= 3 ? 2 : 1;
        i += len;
    }
    return width >= cols ? utf8 : utf8 + std::string(cols - width, ' ');
}

float Primary(const PRNCHNL_INFO& c, float secondary) {
    return secondary * c.fPriA * c.fPriB + c.fPriC;
}

void WriteChannel(JsonWriter& j, const CWFDInfo& r, const PRNCHNL_INFO& c, bool digital, bool samples) {
    j.BeginObject();
    j.Field("bBoard", c.bBoard);
    j.Field("bIndex", c.bIndex);
    j.Field("bType", c.bType);
    j.Field("szName", U8(c.szName));
    if (!digital) {
        j.Field("fK", c.fK);
        j.Field("fSecMul", c.fSecMul);
        j.Field("fPriA", c.fPriA);
        j.Field("fPriB", c.fPriB);
        j.Field("fPriC", c.fPriC);
        j.Field("fMax", c.fMax);
        j.Field("fOffset", c.fOffset);
        j.Key("fRms");
        j.BeginArray();
        for (int m = 0; m < r.m_nRmsCycles && m < 12; ++m) j.Number(c.fRms[m]);
        j.EndArray();
        j.Field("szSecUnit", U8(c.szSecUnit));
        j.Field("szPriUnit", U8(c.szPriUnit));
    }
    if (samples && c.lpMem) {
        j.Key("lpMem");
        j.BeginArray();
        for (DWORD f = 0; f < r.m_nFrames; ++f) {
            if (digital)
                j.UInt(c.DValues()[f]);
            else
                j.Number(c.AValues()[f]);
        }
        j.EndArray();
    }
    j.EndObject();
}

std::string Json(const CWFDInfo& r, bool ok, bool samples, const std::vector<Message>& msgs,
                 const PaperEstimate* paper) {
    std::string out;
    JsonWriter j(out);
    j.BeginObject();
    j.Field("ok", ok);
    const REC_HEAD& h = r.m_head;
    j.Key("m_head");
    j.BeginObject();
    j.Field("szFlag", GbkToUtf8(std::string_view(h.szFlag, strnlen(h.szFlag, sizeof h.szFlag))));
    j.Field("dwScfPos", h.dwScfPos);
    j.Field("dwScfSize", h.dwScfSize);
    j.Field("wKind", h.wKind);
    j.Field("dwDataPos", h.dwDataPos);
    j.Field("wFrmSize", h.wFrmSize);
    j.Field("wDspNum", h.wDspNum);
    j.Key("wDspDataLen");
    j.BeginArray();
    for (std::size_t i = 0; i < 5; ++i) j.UInt(WORD{h.wDspDataLen[i]});
    j.EndArray();
    j.Key("dwDspLen");
    j.BeginArray();
    for (std::size_t i = 0; i < 5; ++i) j.UInt(DWORD{h.dwDspLen[i]});
    j.EndArray();
    j.EndObject();
    const AA_FRAME& a = r.m_aa;
    j.Key("m_aa");
    j.BeginObject();
    j.Field("wYear", a.wYear);
    j.Field("wMonth", a.wMonth);
    j.Field("wDay", a.wDay);
    j.Field("wHour", a.wHour);
    j.Field("wMinute", a.wMinute);
    j.Field("wSecond", a.wSecond);
    j.Field("wPreTime", a.wPreTime);
    j.Field("wRateA", a.wRateA);
    j.Field("wRateB", a.wRateB);
    j.Field("wRateC", a.wRateC);
    j.EndObject();
    if (h.wKind == 3) {
        const SFRM_FRAME s = r.GetSfrm();
        j.Key("m_sfrm");
        j.BeginObject();
        j.Field("dwMagic", s.dwMagic);
        j.Field("wRateA", s.wRateA);
        j.Field("wRateB", s.wRateB);
        j.Field("wPreMs", s.wPreMs);
        j.Field("wAGroups", s.wAGroups);
        j.Field("wDWords", s.wDWords);
        j.Field("wStartCode", s.wStartCode);
        j.Field("dwStartTime", s.dwStartTime);
        j.EndObject();
    }
    j.Field("m_nFileSize", r.m_nFileSize);
    j.Field("m_szTitle", U8(r.m_szTitle));
    j.Field("m_bDspMask", r.m_bDspMask);
    j.Field("m_bChnTypes", r.m_bChnTypes);
    j.Field("nAch", r.nAch);
    j.Field("nDch", r.nDch);
    j.Key("m_pAChnls");
    j.BeginArray();
    for (int i = 0; r.m_pAChnls && i < r.nAch; ++i) WriteChannel(j, r, r.m_pAChnls[i], false, samples && ok);
    j.EndArray();
    j.Key("m_pDChnls");
    j.BeginArray();
    for (int i = 0; r.m_pDChnls && i < r.nDch; ++i) WriteChannel(j, r, r.m_pDChnls[i], true, samples && ok);
    j.EndArray();
    j.Field("m_fMaxACU", r.m_fMaxACU);
    j.Field("m_fMaxACI", r.m_fMaxACI);
    j.Field("m_fMaxDCU", r.m_fMaxDCU);
    j.Field("m_fMaxDCI", r.m_fMaxDCI);
    j.Field("m_fMaxHF", r.m_fMaxHF);
    j.Field("m_nFrames", r.m_nFrames);
    j.Field("m_nRmsCycles", r.m_nRmsCycles);
    j.Field("m_nAHeight", r.m_nAHeight);
    j.Field("m_nDHeight", r.m_nDHeight);
    j.Field("m_nDotsPerPt", r.m_nDotsPerPt);
    j.Field("m_nPageWidth", r.m_nPageWidth);
    j.Key("m_arrSeg");
    j.BeginArray();
    for (const SEG_PT& s : r.m_arrSeg) {
        j.BeginArray();
        j.Int(s.spt);
        j.Int(s.ept);
        j.EndArray();
    }
    j.EndArray();
    if (samples && ok) {
        j.Key("m_pfrmInfo");
        j.BeginArray();
        for (DWORD f = 0; f < r.m_nFrames; ++f) {
            const FRMINFO& fi = r.m_pfrmInfo[f];
            j.BeginObject();
            j.Field("bMark", fi.bMark);
            j.Field("wStatus", fi.wStatus);
            j.Field("wTick", fi.wTick);
            j.Field("nTime", fi.nTime);
            j.EndObject();
        }
        j.EndArray();
    }
    if (paper) {
        // Lengths in millimetres (to 0.01), times in seconds (to 0.1) at the
        // LQ-300's assumed speed.
        auto part = [&j](const PaperPart& p) {
            j.BeginObject();
            j.Field("mm", std::round(Millimetres(p.length) * 100) / 100);
            j.Field("seconds", std::round(p.seconds * 10) / 10);
            j.EndObject();
        };
        j.Key("paper");
        j.BeginObject();
        j.Key("header");
        part(paper->head);
        j.Key("segments");
        j.BeginArray();
        for (const PaperPart& p : paper->segments) part(p);
        j.EndArray();
        j.Key("total");
        part(paper->Total());
        j.EndObject();
    }
    j.Key("messages");
    j.BeginArray();
    for (const Message& m : msgs) {
        j.BeginObject();
        j.Field("code", static_cast<std::uint64_t>(m.code));
        j.Field("text", m.text);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    return out;
}

void Text(const CWFDInfo& r, const std::string& file, bool ok, const std::vector<Message>& msgs,
          const PaperEstimate* paper) {
    const REC_HEAD& h = r.m_head;
    const TQ2FSCF_HEAD* s = r.m_scf.GetHead();
    std::printf("Recording:  %s\n", cli::Escape(file).c_str());
    if (r.m_nFileSize > 0)
        std::printf(
            "            %d bytes, magic %s, kind %u, configuration at %u (%u bytes), data at %u\n",
            r.m_nFileSize,
            cli::Escape(GbkToUtf8(std::string_view(h.szFlag, strnlen(h.szFlag, sizeof h.szFlag)))).c_str(),
            unsigned{h.wKind}, h.dwScfPos, h.dwScfSize, h.dwDataPos);
    if (ok) {
        std::printf("Station:    %s, %s, rated %.10g Hz\n", Show(s->szStation).c_str(),
                    Show(s->szRecorder).c_str(), s->dFreq);
        const AA_FRAME& a = r.m_aa;
        std::printf(
            "Trigger:    %04u-%02u-%02u %02u:%02u:%02u, %.1f ms before it; rates A/B %u Hz, C %u Hz, D %u "
            "Hz\n",
            unsigned{a.wYear}, unsigned{a.wMonth}, unsigned{a.wDay}, unsigned{a.wHour}, unsigned{a.wMinute},
            unsigned{a.wSecond}, a.wPreTime / 10.0, unsigned{a.wRateA}, unsigned{a.wRateB},
            unsigned{a.wRateC});
        std::printf("Title:      %s\n", Show(r.m_szTitle).c_str());
        std::printf("Frames:     %u", r.m_nFrames);
        if (r.m_nFrames)
            std::printf(", %.1f ms to %.1f ms", r.m_pfrmInfo[0].nTime / 10.0,
                        r.m_pfrmInfo[r.m_nFrames - 1].nTime / 10.0);
        std::printf("\nSegments:  ");
        if (r.m_arrSeg.empty()) std::printf(" none (header page only)");
        for (const SEG_PT& g : r.m_arrSeg) std::printf(" [%d, %d)", g.spt, g.ept);
        std::printf(
            "\nLayout:     analog band %d dots, digital band %d dots, %d dots a sample, page %d dots\n",
            r.m_nAHeight, r.m_nDHeight, r.m_nDotsPerPt, r.m_nPageWidth);
        if (paper) {
            const PaperPart total = paper->Total();
            std::printf("Paper:      %s, about %s on the LQ-300: header page %s",
                        FormatMetres(paper->TotalMm()).c_str(), FormatDuration(total.seconds).c_str(),
                        FormatMetres(Millimetres(paper->head.length)).c_str());
            for (std::size_t i = 0; i < paper->segments.size(); ++i)
                std::printf(", segment %zu %s (%s)", i + 1,
                            FormatMetres(Millimetres(paper->segments[i].length)).c_str(),
                            FormatDuration(paper->segments[i].seconds).c_str());
            std::printf("\n");
        }

        std::printf("\nAnalog channels (%d):\n", r.nAch);
        std::printf("  %4s  %-24s %-4s %-10s %-12s %-26s %-12s %s\n", "No.", "Name", "Type", "fK",
                    "Secondary", "Primary = sec x A x B + C", "Max", "Offset");
        for (int i = 0; i < r.nAch; ++i) {
            const PRNCHNL_INFO& c = r.m_pAChnls[i];
            char sec[32], pri[64], max[32];
            std::snprintf(sec, sizeof sec, "%s x%g", Show(c.szSecUnit).c_str(), c.fSecMul);
            std::snprintf(pri, sizeof pri, "%s x%g x%g %+g", Show(c.szPriUnit).c_str(), c.fPriA, c.fPriB,
                          c.fPriC);
            std::snprintf(max, sizeof max, "%.4g %s", c.fMax, Show(c.szSecUnit).c_str());
            std::printf("  %4d  %s %-4s %-10.6g %-12s %-26s %-12s %.4g\n", Number(r, c, false),
                        Pad(Show(c.szName), 24).c_str(), TypeName(c.bType), c.fK, sec, pri, max, c.fOffset);
        }
        std::printf("\nDigital channels (%d):\n", r.nDch);
        for (int i = 0; i < r.nDch; ++i) {
            const PRNCHNL_INFO& c = r.m_pDChnls[i];
            const auto changes = cli::CountChanges(c.DValues(), r.m_nFrames);
            std::printf("  %4d  %s starts %d, %lld changes\n", Number(r, c, true),
                        Pad(Show(c.szName), 24).c_str(), r.m_nFrames ? c.DValues()[0] : 0, changes);
        }
        std::printf("\nRMS, primary units, %d cycles around the trigger:\n", r.m_nRmsCycles);
        for (int i = 0; i < r.nAch && r.m_nRmsCycles; ++i) {
            const PRNCHNL_INFO& c = r.m_pAChnls[i];
            if (c.bType != CHN_ACU && c.bType != CHN_ACI) continue;
            std::printf("  %s %-3s", Pad(Show(c.szName), 24).c_str(), Show(c.szPriUnit).c_str());
            for (int m = 0; m < r.m_nRmsCycles; ++m) std::printf(" %8.4g", Primary(c, c.fRms[m]));
            std::printf("\n");
        }
        std::printf("\nMaxima (as scaled): ACU %g, ACI %g, DCU %g, DCI %g, HF %g\n", r.m_fMaxACU, r.m_fMaxACI,
                    r.m_fMaxDCU, r.m_fMaxDCI, r.m_fMaxHF);
    }
    std::printf("\n%s\n", ok ? "The reader accepted the recording." : "The reader refused the recording.");
    for (const Message& m : msgs)
        std::printf("  [%u] %s\n", static_cast<unsigned>(m.code), cli::Escape(m.text).c_str());
}

int Usage(const std::string& why) {
    return cli::Usage("info", why, kUsageHead);
}

int RunInfo(int argc, char** argv) {
    Selection sel;
    std::string file, err;
    bool json = false, samples = false, haveFile = false;
    for (int i = 1; i < argc;) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s%s%s", kUsageHead, kSelectionHelp, kUsageTail);
            return cli::kDone;
        }
        const int n = ParseSelectionOption(argc, argv, i, sel, err);
        if (n < 0) return Usage(err);
        if (n > 0) {
            i += n;
            continue;
        }
        if (a == "--json") {
            json = true;
        } else if (a == "--samples") {
            samples = true;
        } else if (a.rfind("--", 0) == 0 || haveFile) {
            return Usage("unexpected argument '" + a + "'");
        } else {
            file = a;
            haveFile = true;
        }
        ++i;
    }
    if (!haveFile) return Usage("no recording given");
    if (samples && !json) return Usage("--samples goes with --json");
    RODAVEvoINFO task;
    if (!MakeTask(sel, file, task, err)) return Usage(err);
    if (!OpenComtradeInput(task, err)) return cli::Fail("info", err);
    if (!CheckRecordingKind(task.szFile, err)) return cli::Fail("info", err);

    std::vector<Message> msgs;
    HWND hWnd = CreateHostWindow([&msgs](HWND, UINT, WPARAM code, LPARAM text) -> LRESULT {
        msgs.push_back({code, GbkToUtf8(reinterpret_cast<const char*>(text))});
        return 0;
    });
    CWFDInfo reader(&task);
    CEvent stop;
    const bool ok = reader.ReadHdrInfo(hWnd, kMsg) && reader.ReadData(hWnd, kMsg, stop);
    DestroyHostWindow(hWnd);
    PaperEstimate paper;
    const bool measured = ok && EstimatePaper(reader, paper);

    if (json)
        std::fputs(Json(reader, ok, samples, msgs, measured ? &paper : nullptr).c_str(), stdout);
    else
        Text(reader, file, ok, msgs, measured ? &paper : nullptr);
    if (ok) return cli::kDone;
    const std::string trouble = RecordingTrouble(file);
    if (!trouble.empty()) return cli::Fail("info", trouble);
    for (const Message& m : msgs)
        if (IsNoChannelText(Utf8ToGbk(m.text).c_str())) return cli::Fail("info", NoChannelHint(file));
    return cli::Fail("info", file + ": refused by the reader");
}

}  // namespace

WFD_COMMAND(info, "info", "RECORDING [selection] [--json] [--samples]",
            "show what the recording reader makes of a recording", RunInfo);
