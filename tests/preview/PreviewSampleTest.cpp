// The sample printout (the writer's sample recording, printed as the job
// prints it) in the preview: its PNG pages and its PDF, read back with
// poppler's tools.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Gbk.h"
#include "preview/EscpPrintout.h"
#include "preview/PreviewPage.h"
#include "print/Render.h"
#include "scf/SCFFile.h"
#include "support/EscpDecoder.h"
#include "support/TestSupport.h"
#include "writer/RecordingWriter.h"

namespace {

using wfdtest::TempDir;

// The printout of the sample recording: analog channels 0-5, digital 0-7.
std::string SamplePrintout(const TempDir& dir) {
    // Builds a station, writes the recording F001.dat and its report into dir, then renders a
    // print task over that file into memory. Failures are recorded as test failures, but the
    // bytes, empty or not, are still returned.
    const std::string rec = dir.file("F001.dat");
    CSCFFile scf;
    wfdwriter::BuildStation(scf, 2);
    const auto spec = wfdwriter::DefaultSpec(scf, 0, 2.0);
    std::string err;
    EXPECT_TRUE(wfdwriter::WriteRecording(scf, spec, rec.c_str(), nullptr, &err)) << err;
    EXPECT_TRUE(wfdwriter::WriteReport(scf, spec, rec, &err)) << err;
    RODAVEvoINFO task;
    // Zeroing first leaves every field not set below at 0.
    std::memset(&task, 0, sizeof task);
    task.bKind = 1;
    // snprintf cuts the path to the size of szFile and always terminates it.
    std::snprintf(task.szFile, sizeof task.szFile, "%s", rec.c_str());
    task.chn.nAC = 6;
    task.chn.nDC = 8;
    // The channel lists hold indices 0-5 for analog and 0-7 for digital, matching nAC and nDC.
    for (WORD i = 0; i < 6; ++i) task.chn.wAC[i] = i;
    for (WORD i = 0; i < 8; ++i) task.chn.wDC[i] = i;
    RenderOptions opt;
    // A fixed print time keeps the rendered bytes the same from run to run.
    opt.printTime = 1797064205;
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(RenderTaskToMemory(task, bytes, opt));
    return std::string(bytes.begin(), bytes.end());
}

// Runs a shell command and collects all of its standard output. If popen fails, the result is
// empty and no exit check is made; otherwise a non-zero exit status fails the test.
std::string Output(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << cmd;
    return out;
}

// Splits text into lines, trimming trailing blanks and form feeds and leading form feeds, since
// pdftotext marks page ends with a form feed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && (l.back() == ' ' || l.back() == '\f')) l.pop_back();
        while (!l.empty() && l.front() == '\f') l.erase(0, 1);
        v.push_back(l);
    }
    return v;
}

}  // namespace

TEST(PreviewSample, PagesPdfAndItsText) {
    TempDir dir;
    const std::string bytes = SamplePrintout(dir);
    ASSERT_FALSE(bytes.empty());
    const CEscpPrintout p = InterpretEscp(bytes);
    // The title rule's second copy and the band lines run past the margin,
    // as on paper; nothing else is out of the ordinary.
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_NE(p.warnings[0].text.find("past the right margin"), std::string::npos);
    // The extent must equal the total paper feed counted by the separate decoder.
    EXPECT_EQ(p.extent, wfdtest::DecodeEscp(bytes).TotalFeed());
    const int pages = p.PageCount();
    // Pages are the extent divided by the page length, rounded up: an extent of 1.5 page lengths
    // gives 2 pages.
    EXPECT_EQ(pages, static_cast<int>((p.extent + escp::kPageLength - 1) / escp::kPageLength));
    ASSERT_GE(pages, 2);

    std::string err;
    int reported = 0;
    const QString png = QString::fromStdString(dir.file("page.png"));
    ASSERT_TRUE(preview::WritePngPages(
        p, 180, [&](int page) { return preview::PngPageName(png, page); },
        [&](int page, int n) {
            // Progress must report pages in order from 1, and always with the same total.
            EXPECT_EQ(page, ++reported);
            EXPECT_EQ(n, pages);
        },
        err))
        << err;
    EXPECT_EQ(reported, pages);
    for (int i = 0; i < pages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.png", i + 1);
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    }
    // Names are numbered from 1 with three digits, so no page 0 may exist.
    EXPECT_FALSE(std::filesystem::exists(dir.file("page-000.png")));

    const std::string pdf = dir.file("out.pdf");
    ASSERT_TRUE(preview::WritePdf(p, QString::fromStdString(pdf), {}, err)) << err;
    const std::string info = Output("pdfinfo '" + pdf + "'");
    // pdfinfo's column padding is matched exactly. 612 x 792 points is 8.5 by 11 inches.
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << info;
    // The dots are bitmaps, never a lossy encoding.
    const std::string images = Output("pdfimages -list '" + pdf + "'");
    EXPECT_NE(images.find(" image "), std::string::npos) << images;
    EXPECT_EQ(images.find("jpeg"), std::string::npos) << images;

    // The header page's lines, as the printer got them, are the PDF's text.
    const std::vector<std::string> text = Lines(Output("pdftotext -enc UTF-8 '" + pdf + "' -"));
    const auto decoded = wfdtest::DecodeEscp(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    int checked = 0;
    for (const auto& line : decoded.lines) {
        std::string t = GbkToUtf8(line.Text());
        // The comparison stops at the analog-channel heading. Trailing blanks are trimmed the same
        // way Lines trims the PDF text.
        if (t.find("模拟量通道：") != std::string::npos) break;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (t.empty()) continue;
        ++checked;
        EXPECT_NE(std::find(text.begin(), text.end(), t), text.end()) << t;
    }
    // At least eight non-empty lines must have matched, so the check cannot pass on an empty
    // header.
    EXPECT_GE(checked, 8);
}
