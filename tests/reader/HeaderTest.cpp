// ReadHdrInfo: the header, magic, offsets, configuration and frame checks with
// their texts, the kind-3 SFRM/DLT frames and start time, the layout numbers.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "ReaderFixture.h"

using namespace readertest;

namespace {

class HeaderTest : public ReaderTest {
protected:
    // SetUp rebuilds the station configuration before each test, so a test that calls BuildStation
    // again, as Kind3FrameSizeMustMatchTheGroups does, changes it only for itself and must do so
    // before Make.
    void SetUp() override { wfdwriter::BuildStation(scf, 2); }

    // The edit runs before MakeRecording writes the file, so the returned layout already reflects
    // edited fields such as dwScfPad. Tests then patch r.bytes and call Save to write the damaged
    // copy over path.
    Recording Make(WORD kind, const std::function<void(wfdwriter::RecordingSpec&)>& edit = {}) {
        wfdwriter::RecordingSpec spec = wfdwriter::DefaultSpec(scf, kind, 0.25);
        if (edit) edit(spec);
        return MakeRecording(scf, spec, path);
    }

    // Reads the header of `path` with a board-0 task (kinds 0-2) or a list
    // (kind 3); the texts land in host.
    BOOL ReadHdr(CWFDInfo*& out, bool list = false) {
        // The task and the CWFDInfo are fixture members because CWFDInfo keeps &task, and the
        // caller keeps using out after this returns.
        task = list ? ListTask(path, 0, {0}, {0}) : BoardTask(path, 0);
        info = std::make_unique<CWFDInfo>(&task);
        out = info.get();
        return info->ReadHdrInfo(host.hWnd(), Host::kMsg);
    }
    // The texts are not cleared here, so a caller that has already read a header must clear
    // host.sent() first or it gets both sets of texts.
    std::vector<Sent> HdrTexts() {
        CWFDInfo* r;
        ReadHdr(r);
        return host.sent();
    }
};

// Byte offsets of header fields, used with Put to patch the raw file without going through the
// writer.
constexpr std::size_t kDataPosOff = offsetof(REC_HEAD, dwDataPos);
constexpr std::size_t kFrmSizeOff = offsetof(REC_HEAD, wFrmSize);

// Each case starts from a fresh kind-0 recording, damages one thing, and expects ReadHdrInfo to
// return false after sending exactly one text with code 2.
TEST_F(HeaderTest, EachHeaderFailureSendsItsTextWithCode2) {
    struct Case {
        const char* name;
        std::function<void(Recording&)> damage;
        std::string expected;
    };
    const std::string sizeText = "PRN==>WFD头数据偏移信息[%SIZE%]错误：[" + path + "]";
    const Case cases[] = {
        {"missing file", [](Recording& r) { ::unlink(r.path.c_str()); },
         Text("PRN==>ReadHdrInfo读文件属性出错：[%s]", path)},
        {"165-byte header", [](Recording& r) { r.bytes.resize(165); },
         Text("PRN==>ReadHdrInfo读WFD头信息出错：[%s]", path)},
        {"empty file", [](Recording& r) { r.bytes.clear(); },
         Text("PRN==>ReadHdrInfo读WFD头信息出错：[%s]", path)},
        {"other magic", [](Recording& r) { std::memcpy(r.bytes.data(), "TQRECFWFX", 9); },
         Text("PRN==>WFD头标记[TQRECFWFX]错误：[%s]", path)},
        {"magic without terminator", [](Recording& r) { std::memcpy(r.bytes.data(), "TQ2TQY7890", 10); },
         Text("PRN==>WFD头标记[TQ2TQY7890]错误：[%s]", path)},
        {"magic of a configuration", [](Recording& r) { std::memcpy(r.bytes.data(), "$TQ2FSCF$", 10); },
         Text("PRN==>WFD头标记[$TQ2FSCF$]错误：[%s]", path)},
        {"data offset at the file size",
         [](Recording& r) { r.Put<DWORD>(kDataPosOff, static_cast<DWORD>(r.bytes.size())); }, ""},
        {"data offset with the top bit set", [](Recording& r) { r.Put<DWORD>(kDataPosOff, 0x80000000u); },
         Text("PRN==>WFD头数据偏移信息[2147483648]错误：[%s]", path)},
        {"configuration offset at the AA frame",
         [](Recording& r) { r.Put<DWORD>(offsetof(REC_HEAD, dwScfPos), r.layout.dwFramePos); },
         Text("PRN==>scf读数据出错：[%s]", path)},
        {"configuration offset beyond the file",
         [](Recording& r) { r.Put<DWORD>(offsetof(REC_HEAD, dwScfPos), 0xFFFFFF00u); },
         Text("PRN==>scf读数据出错：[%s]", path)},
        {"configuration cut short",
         [](Recording& r) {
             // The file is cut 400 bytes into the configuration. The data offset is lowered to 200
             // so the earlier data-offset check still passes on the shorter file, and the
             // configuration read is what fails.
             r.bytes.resize(r.layout.dwScfPos + 400);
             r.Put<DWORD>(kDataPosOff, 200);
         },
         Text("PRN==>scf读数据出错：[%s]", path)},
        {"AA frame cut short",
         [](Recording& r) {
             // The same trick keeps only 41 bytes of the AA frame, so the failure reaches the
             // frame read rather than the offset check.
             r.bytes.resize(r.layout.dwFramePos + 41);
             r.Put<DWORD>(kDataPosOff, 200);
         },
         Text("PRN==>读AA帧信息出错：[%s]", path)},
        {"declared configuration size beyond the file",
         [](Recording& r) { r.Put<DWORD>(offsetof(REC_HEAD, dwScfSize), 0x7FFFFFFFu); },
         Text("PRN==>读AA帧信息出错：[%s]", path)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = Make(0);
        c.damage(r);
        // Saving would recreate the file that the damage just unlinked.
        if (std::string(c.name) != "missing file") r.Save();
        std::string expected = c.expected;
        // An empty expectation means the text carries the file size, known only after Make. For a
        // file of N bytes, dwDataPos = N fails with "[N]", while N - 1 passes in
        // DataOffsetOneByteBelowTheFileSizePasses.
        if (expected.empty())
            expected = Text(
                ("PRN==>WFD头数据偏移信息[" + std::to_string(r.bytes.size()) + "]错误：[%s]").c_str(), path);
        // host collects texts across iterations, so each case clears it to see only its own text.
        host.sent().clear();
        CWFDInfo* rd;
        EXPECT_FALSE(ReadHdr(rd));
        EXPECT_EQ(host.sent(), (std::vector<Sent>{{2, expected}}));
    }
}

// Each case breaks two checks at once and expects only the earlier one's text, pinning the order:
// magic, data offset, configuration, AA frame. For kind 3, the SFRM check comes before the
// frame-size match.
TEST_F(HeaderTest, TheFirstFailingCheckIsTheOneReported) {
    struct Case {
        const char* name;
        WORD kind;
        std::function<void(Recording&)> damage;
        const char* expected;
    };
    // Seven bytes copy the terminator, so szFlag reads back as exactly NOTWFD.
    const auto badMagic = [](Recording& r) { std::memcpy(r.bytes.data(), "NOTWFD", 7); };
    const auto badDataPos = [](Recording& r) { r.Put<DWORD>(kDataPosOff, 0xFFFFFFF0u); };
    const auto badScf = [](Recording& r) { r.Put<DWORD>(offsetof(REC_HEAD, dwScfPos), 0xFFFFFF00u); };
    const auto badFrames = [](Recording& r) { r.Put<DWORD>(offsetof(REC_HEAD, dwScfSize), 0x7FFFFFFFu); };
    // The lambdas apply both damages through the comma operator; the order of application does not
    // matter because they touch different fields.
    const Case cases[] = {
        {"magic before data offset", 0, [&](Recording& r) { badMagic(r), badDataPos(r); },
         "PRN==>WFD头标记[NOTWFD]错误：[%s]"},
        {"data offset before configuration", 0, [&](Recording& r) { badDataPos(r), badScf(r); },
         "PRN==>WFD头数据偏移信息[4294967280]错误：[%s]"},
        {"configuration before AA frame", 0, [&](Recording& r) { badScf(r), badFrames(r); },
         "PRN==>scf读数据出错：[%s]"},
        {"SFRM check before frame size", 3,
         [](Recording& r) {
             // A rejected rate B together with a frame size of 84 expects the plain SFRM check
             // text, not the cbfrm/cbSfrm text.
             r.Put<WORD>(r.layout.dwFramePos + offsetof(SFRM_FRAME, wRateB), 5500);
             r.Put<WORD>(kFrmSizeOff, 84);
         },
         "PRN==>SFRM帧信息校验出错：[%s]"},
        {"AA frame before the channel set-up", 0,
         [&](Recording& r) {
             badFrames(r);
             // A zero board-0 data length alone would produce the DSP-length text shown in
             // HeaderFixUpKeepsTheLowByteOfEachDataLengthWord. The AA-frame text wins, so the
             // channel set-up runs after the frame read.
             r.Put<WORD>(offsetof(REC_HEAD, wDspDataLen), 0);
         },
         "PRN==>读AA帧信息出错：[%s]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = Make(c.kind);
        c.damage(r);
        r.Save();
        host.sent().clear();
        CWFDInfo* rd;
        // Kind 3 needs a list task; the other kinds use the board-0 task.
        EXPECT_FALSE(ReadHdr(rd, c.kind == 3));
        EXPECT_EQ(host.sent(), (std::vector<Sent>{{2, Text(c.expected, path)}}));
    }
}

// The socket exists on disk, so the status step succeeds and the open step fails. This separates
// the open text from the attribute text of the missing-file case.
TEST_F(HeaderTest, AFileThatCannotBeOpenedFailsAfterItsStatus) {
    // A socket has a status but cannot be opened, whoever runs the test.
    const std::string sock = dir.file("sock.wfd");
    // Binding a Unix socket to a path creates the filesystem node that the reader then finds.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Redirecting path makes ReadHdr and its text use the socket instead of a recording.
    path = sock;
    EXPECT_EQ(HdrTexts(), (std::vector<Sent>{{2, Text("PRN==>ReadHdrInfo打开文件出错：[%s]", sock)}}));
    ::close(fd);
}

// The recording has a bad magic, so ReadHdrInfo fails and would normally post a text. Here the
// handle is a destroyed window and then null, and no message may arrive.
TEST_F(HeaderTest, NoTextReachesAHandleThatIsNoWindow) {
    Make(0, [](wfdwriter::RecordingSpec& s) { s.strMagic = "BAD"; });
    task = BoardTask(path, 0);
    CWFDInfo r(&task);
    // The window procedure fails the test if it is ever called. The window is destroyed before
    // use, so the handle is stale.
    HWND gone = CreateHostWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ADD_FAILURE() << "a destroyed window got a message";
        return 0;
    });
    DestroyHostWindow(gone);
    EXPECT_FALSE(r.ReadHdrInfo(gone, Host::kMsg));
    EXPECT_FALSE(r.ReadHdrInfo(nullptr, Host::kMsg));
}

// host.sent() is not cleared between magics, so the final empty check covers every iteration. Each
// magic must read back verbatim and give the same 1250 frames.
TEST_F(HeaderTest, TheThreeMagicsReadAlike) {
    std::vector<DWORD> frames;
    for (const char* magic : {"TQRECFWFD", "TQ2TQY", "WFD96REC"}) {
        SCOPED_TRACE(magic);
        Make(0, [&](wfdwriter::RecordingSpec& s) { s.strMagic = magic; });
        CWFDInfo* r;
        ASSERT_TRUE(ReadHdr(r));
        EXPECT_EQ(std::string(r->m_head.szFlag), magic);
        EXPECT_EQ(r->m_nFrames, 1250u);
        EXPECT_TRUE(host.sent().empty());
    }
}

// This is the boundary that pairs with the "data offset at the file size" case: one byte less is
// accepted, and m_nFileSize matches the byte count.
TEST_F(HeaderTest, DataOffsetOneByteBelowTheFileSizePasses) {
    Recording r = Make(0);
    r.Put<DWORD>(kDataPosOff, static_cast<DWORD>(r.bytes.size() - 1));
    r.Save();
    CWFDInfo* rd;
    EXPECT_TRUE(ReadHdr(rd));
    EXPECT_EQ(rd->m_nFileSize, static_cast<std::int32_t>(r.bytes.size()));
}

// The padding sits between the end of what the configuration reader consumes and the AA frame.
// Correct AA fields prove the frame is found at dwScfPos + dwScfSize, not where the configuration
// reader stopped.
TEST_F(HeaderTest, FramesFollowTheDeclaredConfigurationSize) {
    // 100 bytes after the configuration that its reader does not consume.
    Recording r = Make(0, [](wfdwriter::RecordingSpec& s) {
        s.dwScfPad = 100;
        s.wRateA = 2500;
        s.wPreTime = 800;
    });
    // This is a precondition on the writer: the declared size includes the padding.
    EXPECT_EQ(r.layout.dwFramePos, r.layout.dwScfPos + r.layout.dwScfSize);
    CWFDInfo* rd;
    ASSERT_TRUE(ReadHdr(rd));
    EXPECT_EQ(+rd->m_aa.wYear, 2026);
    EXPECT_EQ(+rd->m_aa.wMonth, 12);
    EXPECT_EQ(+rd->m_aa.wSecond, 15);
    EXPECT_EQ(+rd->m_aa.wPreTime, 800);
    EXPECT_EQ(+rd->m_aa.wRateA, 2500);
    EXPECT_EQ(+rd->m_aa.wRateB, 1000);
    EXPECT_EQ(+rd->m_aa.wRateC, 50);
    EXPECT_EQ(rd->m_scf.GetCount(5), 2);
}

// Each data-length word keeps only its low byte: 0x0100 becomes 0 and 0x1234 becomes 0x34. The
// third entry, beyond wDspNum, becomes 0 whatever it held.
TEST_F(HeaderTest, HeaderFixUpKeepsTheLowByteOfEachDataLengthWord) {
    Recording r = Make(0);
    r.Put<WORD>(offsetof(REC_HEAD, wDspDataLen), 0x0100);
    r.Put<WORD>(offsetof(REC_HEAD, wDspDataLen) + 2, 0x1234);
    r.Put<WORD>(offsetof(REC_HEAD, wDspDataLen) + 4, 0x00FF);  // board 3: beyond wDspNum
    // The third dwDspLen entry is set to 4200 but must read back as 0, because the fix-up rewrites
    // the lengths.
    r.Put<DWORD>(offsetof(REC_HEAD, dwDspLen) + 8, 4200);
    r.Save();
    CWFDInfo* rd;
    // The zeroed board-0 length makes the read fail, yet m_head stays inspectable because the
    // fixture keeps the CWFDInfo.
    EXPECT_FALSE(ReadHdr(rd));
    EXPECT_EQ(+rd->m_head.wDspDataLen[0], 0);
    EXPECT_EQ(+rd->m_head.wDspDataLen[1], 0x34);
    EXPECT_EQ(+rd->m_head.wDspDataLen[2], 0);
    EXPECT_EQ(+rd->m_head.dwDspLen[2], 0u);
    // 1250 frames times 42 gives 52500 for the board whose length word survives.
    EXPECT_EQ(+rd->m_head.dwDspLen[1], 1250u * 42);
    EXPECT_EQ(host.sent(), (std::vector<Sent>{{2, Text("PRN==>1#DSP数据长度为0: [%s]", path)}}));
}

// Heights depend only on the channel counts in the list task, while dots per point and page width
// stay fixed. In the table, any analog channel drops the digital height to 27, and 1 or 5 digital
// channels alone both give 120.
TEST_F(HeaderTest, LayoutNumbersFollowTheChannelCounts) {
    struct Case {
        const char* name;
        std::vector<WORD> a, d;
        std::int32_t aHeight, dHeight;
    };
    std::vector<WORD> d32, a16;
    for (WORD n = 0; n < 32; ++n) d32.push_back(n);
    for (WORD n = 0; n < 16; ++n) a16.push_back(n);
    const Case cases[] = {
        {"1 digital", {}, {0}, 0, 120},
        {"5 digital", {}, {0, 1, 2, 3, 4}, 0, 120},
        {"32 digital", {}, d32, 0, 80},
        {"2 analog, 32 digital", {0, 1}, d32, 850, 27},
        {"16 analog", a16, {}, 160, 27},
        {"16 analog, 32 digital: no room left", a16, d32, 106, 27},
        {"1 analog, 1 digital", {0}, {0}, 2538, 27},
    };
    // One recording serves every case; only the task changes.
    Make(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // t and r are both local to the iteration, so the pointer r holds to t never dangles.
        RODAVEvoINFO t = ListTask(path, 0, c.a, c.d);
        CWFDInfo r(&t);
        ASSERT_TRUE(r.ReadHdrInfo(host.hWnd(), Host::kMsg));
        EXPECT_EQ(r.m_nAHeight, c.aHeight);
        EXPECT_EQ(r.m_nDHeight, c.dHeight);
        EXPECT_EQ(r.m_nDotsPerPt, 2);
        EXPECT_EQ(r.m_nPageWidth, 2619);
    }
}

// --- kind 3 ---

TEST_F(HeaderTest, Kind3SfrmChecksFailWithTheCheckText) {
    struct Case {
        const char* name;
        std::size_t off;
        WORD value;
    };
    // Each case writes one WORD into the SFRM frame; for dwMagic, only its low two bytes are
    // overwritten. Every listed value must be rejected with the same check text.
    const Case cases[] = {
        {"magic", offsetof(SFRM_FRAME, dwMagic), 0x1234},
        {"no analog group", offsetof(SFRM_FRAME, wAGroups), 0},
        {"7 analog groups", offsetof(SFRM_FRAME, wAGroups), 7},
        {"no digital word", offsetof(SFRM_FRAME, wDWords), 0},
        {"9 digital words", offsetof(SFRM_FRAME, wDWords), 9},
        {"rate A 1250", offsetof(SFRM_FRAME, wRateA), 1250},
        {"rate A 500", offsetof(SFRM_FRAME, wRateA), 500},
        {"rate A 10500", offsetof(SFRM_FRAME, wRateA), 10500},
        {"pre-trigger 50 ms", offsetof(SFRM_FRAME, wPreMs), 50},
        {"pre-trigger 20 ms", offsetof(SFRM_FRAME, wPreMs), 20},
        {"rate B 5500", offsetof(SFRM_FRAME, wRateB), 5500},
        {"rate B 1250", offsetof(SFRM_FRAME, wRateB), 1250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = Make(3);
        // The SFRM frame starts at the layout's frame position.
        r.Put<WORD>(r.layout.dwFramePos + c.off, c.value);
        r.Save();
        // HdrTexts does not clear, so this keeps earlier cases out of the comparison.
        host.sent().clear();
        EXPECT_EQ(HdrTexts(), (std::vector<Sent>{{2, Text("PRN==>SFRM帧信息校验出错：[%s]", path)}}));
    }
}

TEST_F(HeaderTest, Kind3FrameSizeMustMatchTheGroups) {
    // This rebuild overrides SetUp and must come before Make so the writer sizes frames from it.
    wfdwriter::BuildStation(scf, 1);  // one analog group, one digital word: 44-byte frames
    Recording r = Make(3, [](wfdwriter::RecordingSpec& s) {
        s.wRateA = 1000;
        s.wRateB = 1000;
        s.wPreTime = 400;
        s.segments = {{0xAB, 300}};
    });
    EXPECT_EQ(r.layout.dwFrameSize, 44u);
    CWFDInfo* rd;
    ASSERT_TRUE(ReadHdr(rd, true));
    EXPECT_EQ(+rd->GetSfrm().wAGroups, 1);
    EXPECT_EQ(rd->m_nFrames, 299u);

    // Only the declared frame size changes. The reader's computed 44 then disagrees with the
    // declared 48, and the text reports both.
    r.Put<WORD>(kFrmSizeOff, 48);
    r.Save();
    host.sent().clear();
    EXPECT_EQ(HdrTexts(),
              (std::vector<Sent>{{2, Text("PRN==>SFRM帧信息校验出错[cbfrm=44, cbSfrm=48]：[%s]", path)}}));
}

TEST_F(HeaderTest, Kind3FrameReadFailures) {
    struct Case {
        const char* name;
        std::function<void(Recording&)> damage;
        const char* expected;
    };
    // A frame size of 257 or 0xFFFF fails at the SFRM read itself, before any size match.
    const Case cases[] = {
        {"frame size above the 256-byte areas", [](Recording& r) { r.Put<WORD>(kFrmSizeOff, 257); },
         "PRN==>读SFRM帧信息出错：[%s]"},
        {"frame size 0xFFFF", [](Recording& r) { r.Put<WORD>(kFrmSizeOff, 0xFFFF); },
         "PRN==>读SFRM帧信息出错：[%s]"},
        {"SFRM frame cut short",
         [](Recording& r) {
             // The data offset is lowered to 200 so the offset check passes on the cut file.
             r.bytes.resize(r.layout.dwFramePos + 10);
             r.Put<DWORD>(kDataPosOff, 200);
         },
         "PRN==>读SFRM帧信息出错：[%s]"},
        {"DLT frame cut short",
         [](Recording& r) {
             // The DLT frame follows the SFRM frame at dwFramePos + dwFrameSize, so keeping 10
             // bytes past that leaves the SFRM frame whole and cuts only the DLT frame.
             r.bytes.resize(r.layout.dwFramePos + r.layout.dwFrameSize + 10);
             r.Put<DWORD>(kDataPosOff, 200);
         },
         "PRN==>读DLT帧信息出错：[%s]"},
        {"no whole frame of data", [](Recording& r) { r.bytes.resize(r.layout.dwDataPos + 10); },
         "PRN==>数据最小长度为10: [%s]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = Make(3);
        c.damage(r);
        r.Save();
        // One analog channel and no digital channel are enough for a kind-3 read.
        task = ListTask(path, 0, {0}, {});
        CWFDInfo rd(&task);
        host.sent().clear();
        EXPECT_FALSE(rd.ReadHdrInfo(host.hWnd(), Host::kMsg));
        EXPECT_EQ(host.sent(), (std::vector<Sent>{{2, Text(c.expected, path)}}));
    }
}

// Sets TZ for one test and restores it.
class ScopedTz {
public:
    // The previous TZ is saved only if it was set. tzset makes later local-time conversions use
    // the new zone.
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // An unset TZ is unset again rather than set to an empty value, since the two can differ for
    // local time.
    ~ScopedTz() {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    // Records whether TZ existed, which a saved empty string alone could not show.
    bool m_had = false;
};

// dwStartTime holds minutes above bit 8 and seconds in its low six bits. For example, (1 << 8) |
// 0xC5 gives minute 1 and second 5, because bits 6 and 7 of 0xC5 are dropped.
TEST_F(HeaderTest, Kind3StartTimeIsBrokenDownInLocalTime) {
    struct Case {
        const char* name;
        DWORD dwStartTime;
        WORD y, mo, d, h, mi, s;
    };
    // Minute 0 is 1999-12-31 16:00:00 UTC, 2000-01-01 00:00:00 at UTC+8.
    const Case cases[] = {
        {"minute 0", 0, 2000, 1, 1, 0, 0, 0},
        {"bits 6 and 7 are no seconds", (1u << 8) | 0xC5, 2000, 1, 1, 0, 1, 5},
        {"a day later", (1440u << 8) | 59, 2000, 1, 2, 0, 0, 59},
    };
    // CST-8 is the POSIX form for UTC+8, so minute 0 breaks down to midnight on the first day of
    // 2000.
    ScopedTz tz("CST-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = Make(3);
        r.Put<DWORD>(r.layout.dwFramePos + offsetof(SFRM_FRAME, dwStartTime), c.dwStartTime);
        r.Save();
        task = ListTask(path, 0, {0}, {});
        CWFDInfo rd(&task);
        ASSERT_TRUE(rd.ReadHdrInfo(host.hWnd(), Host::kMsg));
        const AA_FRAME& aa = rd.m_aa;
        EXPECT_EQ((std::vector<int>{aa.wYear, aa.wMonth, aa.wDay, aa.wHour, aa.wMinute, aa.wSecond}),
                  (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s}));
        // Rates and pre-trigger time come from the default kind-3 spec and do not vary with the
        // start time.
        EXPECT_EQ(+aa.wPreTime, 400);
        EXPECT_EQ(+aa.wRateA, 5000);
        EXPECT_EQ(+aa.wRateB, 1000);
        EXPECT_EQ(+aa.wRateC, 1);
    }
}

// Under UTC+8, the start time the writer stores for a default kind-3 recording reads back as the
// date and time below. The first DLT zero is 0.
TEST_F(HeaderTest, Kind3RecordingOfTheWriterKeepsItsStartTime) {
    ScopedTz tz("CST-8");
    Make(3);
    task = ListTask(path, 0, {0}, {});
    CWFDInfo rd(&task);
    ASSERT_TRUE(rd.ReadHdrInfo(host.hWnd(), Host::kMsg));
    EXPECT_EQ(+rd.m_aa.wYear, 2026);
    EXPECT_EQ(+rd.m_aa.wMonth, 12);
    EXPECT_EQ(+rd.m_aa.wDay, 12);
    EXPECT_EQ(+rd.m_aa.wHour, 10);
    EXPECT_EQ(+rd.m_aa.wMinute, 30);
    EXPECT_EQ(+rd.m_aa.wSecond, 15);
    EXPECT_EQ(+rd.GetDlt().nZero[0], 0);
}

}  // namespace
