// Uses the library the way a host application does: exported classes and the
// host window API, linked against libwfdprint alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file/BufFile.h"
#include "lq300/LQ300Doc.h"
#include "platform/Gbk.h"
#include "platform/HostWindow.h"
#include "print/RODAVEvo.h"
#include "print/Render.h"
#include "scf/SCFFile.h"
#include "support/TestSupport.h"

using wfdtest::TempDir;

TEST(PublicApi, RendererWritesItsResetSequence) {
    TempDir dir;
    const std::string out = dir.file("a.prn");
    CLQ300Doc doc;
    ASSERT_TRUE(doc.OpenPrintOutFile(out.c_str()));
    doc.Init();
    doc.ClosePrintOutFile();
    EXPECT_EQ(wfdtest::Hex(wfdtest::ReadAll(out)),
              "1B 40 00 00 00 1C 26 1C 55 1B 63 01 00 1B 28 55 01 00 14");

    CBufFile f;
    ASSERT_TRUE(f.OpenRead(out.c_str()));
    EXPECT_EQ(f.GetLength(), 19u);
}

TEST(PublicApi, ConfigurationSavedAndReadBack) {
    TempDir dir;
    const std::string path = dir.file("station.scf");
    CSCFFile scf;
    scf.SetDSPCount(1, 1);
    scf.SetChnlCount(16, 32);  // whole boards: what a recorder writes
    UNIT1_STRUCT bus{};
    bus.bType = 1;
    const std::string name = Utf8ToGbk("Ⅰ段母线");
    std::memcpy(bus.szName, name.c_str(), name.size() + 1);
    ASSERT_TRUE(scf.SaveUnit(bus));
    ASSERT_NE(bus.dwID, 0u);
    ASSERT_TRUE(scf.Save(path.c_str()));

    ASSERT_TRUE(CSCFFile::CheckFile(path.c_str()));
    CSCFFile back;
    ASSERT_TRUE(back.Read(path.c_str()));
    ASSERT_NE(back.GetUnit1(bus.dwID), nullptr);
    EXPECT_STREQ(back.GetUnit1(bus.dwID)->szName, name.c_str());
}

TEST(PublicApi, ManagerReportsToTheHostWindow) {
    // No scheduler answers here, so the job cannot find the printer.
    TempDir dir;
    ::setenv("CUPS_SERVER", dir.file("no-scheduler.sock").c_str(), 1);

    std::mutex mutex;
    std::vector<std::pair<WPARAM, std::string>> got;
    const UINT msg = RegisterWindowMessageA("$TQRM_PRINTER_INFO$");
    HWND hWnd = CreateHostWindow([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == msg) {
            std::lock_guard lock(mutex);
            got.emplace_back(w, GbkToUtf8(reinterpret_cast<const char*>(l)));
        }
        return 0;
    });
    {
        CRODAVEvo prn;
        ASSERT_TRUE(prn.Install(hWnd));
        prn.Print("/data/F001.dat", 1, 1, 3);
        while (!prn.IsEmpty()) std::this_thread::yield();  // the task ends after its failure text
    }
    DestroyHostWindow(hWnd);
    const std::vector<std::pair<WPARAM, std::string>> want = {
        {0, "PRN==>准备打印[idx=1,idxType=0x01,chnType=0x03]：[/data/F001.dat]"},
        {2, "PRN==>没有找到适用的打印机：/data/F001.dat"},
    };
    EXPECT_EQ(got, want);
}

TEST(PublicApi, RenderReportsAMissingRecording) {
    TempDir dir;
    std::vector<std::pair<WPARAM, std::string>> got;
    const UINT msg = RegisterWindowMessageA("$TQRM_PRINTER_INFO$");
    HWND hWnd = CreateHostWindow([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == msg) got.emplace_back(w, GbkToUtf8(reinterpret_cast<const char*>(l)));
        return 0;
    });
    RODAVEvoINFO task{};
    task.bKind = 0;
    const std::string rec = dir.file("F404.dat");
    std::snprintf(task.szFile, sizeof task.szFile, "%s", rec.c_str());
    RenderOptions opt;
    opt.hWnd = hWnd;

    const std::string out = dir.file("a.prn");
    int stage = -1;
    EXPECT_EQ(RenderTaskToFile(task, out.c_str(), opt, &stage), 0);
    EXPECT_EQ(stage, kRenderNone);
    EXPECT_FALSE(std::filesystem::exists(out));
    std::vector<unsigned char> bytes{1, 2, 3};
    EXPECT_EQ(RenderTaskToMemory(task, bytes, opt), 0);
    EXPECT_TRUE(bytes.empty());
    DestroyHostWindow(hWnd);

    const std::pair<WPARAM, std::string> text{2, "PRN==>ReadHdrInfo读文件属性出错：[" + rec + "]"};
    EXPECT_EQ(got, (std::vector<std::pair<WPARAM, std::string>>{text, text}));
}
