// The recording writer's own promises: what it refuses, what it leaves
// behind, the report beside a recording.
#include <sys/stat.h>

#include "ReaderFixture.h"

using namespace readertest;

namespace {

// Where the print job looks for the report: a name of four characters or
// fewer leaves ".rpt" alone.
TEST(WriterTest, ReportPathReplacesTheLastFourCharacters) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/d/a.wfd", "/d/a.rpt"}, {"/d/a.WFD", "/d/a.rpt"}, {"rec.dat", "rec.rpt"},
        {"abc", ".rpt"},          {"abcd", ".rpt"},         {"x.wfdz", "x..rpt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(wfdwriter::ReportPath(c.in), c.out);
    }
}

TEST(WriterTest, ReportIsAFewGbkLines) {
    wfdtest::TempDir dir;
    CSCFFile scf;
    wfdwriter::BuildStation(scf, 2);
    const wfdwriter::RecordingSpec s = wfdwriter::DefaultSpec(scf, 0, 0.1);
    const std::string rec = dir.file("a.wfd");
    std::string err;
    ASSERT_TRUE(wfdwriter::WriteReport(scf, s, rec, &err)) << err;
    EXPECT_EQ(GbkToUtf8(wfdtest::ReadAll(dir.file("a.rpt"))),
              "故障录波报告\r\n"
              "变电站：东郊220kV变电站\r\n"
              "启动时间：2026-12-12 10:30:15\r\n"
              "故障类型：线路1 A相接地\r\n"
              "保护动作：20ms 线路1保护动作，60ms 断路器跳开\r\n");
}

TEST(WriterTest, AFailedWriteNamesThePathAndLeavesNothing) {
    wfdtest::TempDir dir;
    CSCFFile scf;
    wfdwriter::BuildStation(scf, 1);
    wfdwriter::RecordingSpec s = wfdwriter::DefaultSpec(scf, 0, 0.1);
    const std::string missing = dir.file("no/such/dir/a.wfd");
    std::string err;
    EXPECT_FALSE(wfdwriter::WriteRecording(scf, s, missing.c_str(), nullptr, &err));
    EXPECT_EQ(err, missing + ": No such file or directory");

    // A segment at a rate of 0 cannot be timed: nothing is left behind.
    const std::string out = dir.file("b.wfd");
    s.wRateC = 0;
    s.segments = {{0xAB, 10}, {0xDD, 2}};
    EXPECT_FALSE(wfdwriter::WriteRecording(scf, s, out.c_str(), nullptr, &err));
    EXPECT_EQ(err, out + ": a segment has no sampling rate");
    struct stat st {};
    EXPECT_NE(::stat(out.c_str(), &st), 0);
}

TEST(WriterTest, WrittenAndBuiltRecordingsAreTheSameBytes) {
    wfdtest::TempDir dir;
    CSCFFile scf;
    wfdwriter::BuildStation(scf, 2);
    for (WORD kind : {0, 3}) {
        SCOPED_TRACE(kind);
        const wfdwriter::RecordingSpec s = wfdwriter::DefaultSpec(scf, kind, 0.3);
        std::string bytes;
        wfdwriter::RecordingLayout built, written;
        ASSERT_TRUE(wfdwriter::BuildRecording(scf, s, bytes, &built));
        const std::string out = dir.file("c.wfd");
        ASSERT_TRUE(wfdwriter::WriteRecording(scf, s, out.c_str(), &written));
        // The configuration records its save time: compare around it.
        const std::string disk = wfdtest::ReadAll(out);
        ASSERT_EQ(disk.size(), bytes.size());
        EXPECT_EQ(disk.size(), built.nFileSize);
        const std::size_t tSaved = built.dwScfPos + offsetof(TQ2FSCF_HEAD, tSaved);
        EXPECT_EQ(disk.substr(0, tSaved), bytes.substr(0, tSaved));
        EXPECT_EQ(disk.substr(tSaved + 4), bytes.substr(tSaved + 4));
        EXPECT_EQ(written.dwDataPos, built.dwDataPos);
    }
}

TEST(WriterTest, SixBoardsContinueTheHeaderTables) {
    wfdtest::TempDir dir;
    CSCFFile scf;
    wfdwriter::BuildStation(scf, 6);
    wfdwriter::RecordingSpec s = wfdwriter::DefaultSpec(scf, 0, 0.1);
    const Recording rec = MakeRecording(scf, s, dir.file("six.wfd"));
    const DWORD len = rec.layout.nFrames * 42;
    EXPECT_EQ(rec.Get<DWORD>(offsetof(REC_HEAD, dwDspLen) + 4 * 5), len);  // at offset 66
    EXPECT_EQ(rec.layout.boardStart.size(), 6u);
    // The last board's channels read back: a line current of 1 A.
    RODAVEvoINFO t = ListTask(rec.path, 0, {88}, {});
    CWFDInfo r(&t);
    Host host;
    ASSERT_TRUE(ReadAll(r, host).data);
    EXPECT_EQ(r.m_pAChnls[0].bBoard, 5);
    EXPECT_EQ(GbkToUtf8(r.m_pAChnls[0].szName), "线路19Ia");
    EXPECT_NEAR(r.m_pAChnls[0].fRms[0], 1.0, 0.02);

    // With 6 boards a first block of a multiple of 65536 bytes would read as "no data".
    s.segments = {{0xAB, 65536 * 21 / 42 * 2}};
    std::string bytes, err;
    EXPECT_FALSE(wfdwriter::BuildRecording(scf, s, bytes, nullptr, &err));
    EXPECT_EQ(err,
              "with more than 5 boards the frame count must not make the first block a multiple of 65536");
}

}  // namespace
