// Sample recordings from the recording writer, a print manager with a fixed
// print time, and the helpers the job tests share.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/Gbk.h"
#include "print/PrintTestSupport.h"
#include "print/RODAVEvo.h"
#include "print/Render.h"
#include "support/TestSupport.h"
#include "writer/RecordingWriter.h"

namespace jobtest {

using wfdtest::Msg;
using wfdtest::StatusMsg;

// 2026-12-12 08:30:05 UTC.
constexpr std::time_t kPrintTime = 1797064205;

class JobManager : public CRODAVEvo {
public:
    JobManager() { SetPrintTime(kPrintTime); }
};

// The printout a job writes for `task`, rendered into `out` with the same
// print time; its stage in *stage.
inline int RenderTask(const RODAVEvoINFO& task, const std::string& out, int* stage = nullptr) {
    RenderOptions opt;
    opt.printTime = kPrintTime;
    return RenderTaskToFile(task, out.c_str(), opt, stage);
}
// ... and into memory.
inline std::string RenderTaskInMemory(const RODAVEvoINFO& task) {
    RenderOptions opt;
    opt.printTime = kPrintTime;
    std::vector<unsigned char> bytes{'x'};
    EXPECT_EQ(RenderTaskToMemory(task, bytes, opt), 1);
    return std::string(bytes.begin(), bytes.end());
}

// A status text with printf arguments, written in UTF-8.
template <class... A>
StatusMsg Text(WPARAM code, const char* utf8Format, A... args) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, utf8Format, args...);
    return Msg(code, buf);
}

// A sample recording of the writer's station with its report, and the task
// that prints analog channels 0-5 and digital channels 0-7 of it.
struct Sample {
    std::string file;
    wfdwriter::RecordingSpec spec;
    wfdwriter::RecordingLayout layout;
    RODAVEvoCHN chn{};

    Sample(const std::string& path, double seconds, WORD kind = 0) : file(path) {
        CSCFFile scf;
        wfdwriter::BuildStation(scf, 2);
        spec = wfdwriter::DefaultSpec(scf, kind, seconds);
        std::string err;
        EXPECT_TRUE(wfdwriter::WriteRecording(scf, spec, file.c_str(), &layout, &err)) << err;
        EXPECT_TRUE(wfdwriter::WriteReport(scf, spec, file, &err)) << err;
        chn.nAC = 6;
        chn.nDC = 8;
        for (WORD i = 0; i < 6; ++i) chn.wAC[i] = i;
        for (WORD i = 0; i < 8; ++i) chn.wDC[i] = i;
    }

    // The task as the queue makes it.
    RODAVEvoINFO Task(BYTE segSel) const {
        RODAVEvoINFO t;
        std::memset(&t, 0, sizeof t);
        t.bKind = 1;
        t.bSegSel = segSel;
        std::snprintf(t.szFile, sizeof t.szFile, "%s", file.c_str());
        t.chn = chn;
        return t;
    }

    // Frames of the leading runs: A/B only, A/B and C, all.
    DWORD Frames(BYTE segSel) const {
        DWORD n = 0;
        for (const auto& s : spec.segments) {
            if ((segSel == 2 && s.bMark != 0xAB) || (segSel == 1 && s.bMark == 0xDD)) break;
            n += s.nFrames;
        }
        return n;
    }
};

// Queues the task on a running manager and waits until it has been handled.
inline std::vector<StatusMsg> RunJob(JobManager& m, wfdtest::TestHost& host, const Sample& s, BYTE segSel,
                                     const std::string& file = {}) {
    std::size_t before = host.Messages().size();
    m.Print(file.empty() ? s.file.c_str() : file.c_str(), &s.chn, segSel);
    EXPECT_TRUE(wfdtest::WaitUntil([&] { return m.IsEmpty() != 0; }));
    auto all = host.Messages();
    return {all.begin() + static_cast<long>(before), all.end()};
}

inline StatusMsg Prepare(const Sample& s, const std::string& file) {
    return Text(0, "PRN==>准备打印[ID=0,nAC=%d,nDC=%d]：[%s]", s.chn.nAC, s.chn.nDC, file.c_str());
}

using wfdtest::Exists;

}  // namespace jobtest
