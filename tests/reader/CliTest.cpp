// wfdprint sample and wfdprint info, run as a user runs them.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>

#include "ReaderFixture.h"

using namespace readertest;

namespace {

using Result = wfdtest::ShellRun;

// Runs the built command-line tool through the shell. The result carries its exit status and its
// captured output.
Result Cli(const std::string& args) {
    return wfdtest::RunShell(std::string(WFDPRINT_CLI) + " " + args);
}

// A substring test, so the checks below don't depend on the order or spacing of the other output
// lines.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test writes into its own temporary directory, and `rec` is the recording path inside it.
class CliTest : public ::testing::Test {
protected:
    wfdtest::TempDir dir;
    std::string rec = dir.file("a.wfd");
};

TEST_F(CliTest, SampleWritesARecordingThatInfoReads) {
    // `sample` writes the recording and a report beside it, under the same name with `.rpt`.
    const Result s = Cli("sample " + rec + " --seconds 0.3");
    ASSERT_EQ(s.status, 0) << s.out;
    // The size printed by the tool must match the file on disk, so it is read with `stat` rather
    // than fixed.
    struct stat st {};
    ASSERT_EQ(::stat(rec.c_str(), &st), 0);
    EXPECT_EQ(s.out, "wrote " + rec + ": kind 0, 2 boards, 1300 frames, " + std::to_string(st.st_size) +
                         " bytes\nwrote " + dir.file("a.rpt") + ": its report, 142 bytes of GBK text\n");

    // The same task in this process gives the numbers that the tool shows.
    RODAVEvoINFO t = ListTask(rec, 0, {0, 4}, {1}, 2);
    // The CLI's `--analog 1,5 --digital 2` counts from 1, while the task counts from 0 ({0, 4} and
    // {1}). `--segments AB` matches choice 2 of the task.
    CWFDInfo r(&t);
    Host host;
    ASSERT_TRUE(ReadAll(r, host).data);
    // The JSON output must hold the same numbers the in-process reader produced, `m_nAHeight`
    // among them.
    const Result j = Cli("info " + rec + " --analog 1,5 --digital 2 --segments AB --json");
    ASSERT_EQ(j.status, 0) << j.out;
    for (const std::string& part : {
             std::string("\"ok\": true"),
             std::string("\"m_szTitle\": \"*** 用户自选通道 ***\""),
             std::string("\"nAch\": 2"),
             std::string("\"nDch\": 1"),
             std::string("\"m_nFrames\": 1300"),
             std::string("\"m_nRmsCycles\": 12"),
             std::string("\"m_nAHeight\": ") + std::to_string(r.m_nAHeight),
             std::string("\"szName\": \"Ⅱ母Ua\""),
             std::string("\"szPriUnit\": \"kV\""),
             std::string("\"m_bChnTypes\": 33"),
             std::string("\"messages\": []"),
         }) {
        EXPECT_TRUE(Has(j.out, part)) << part << "\n" << j.out;
    }
    EXPECT_EQ(r.m_arrSeg.size(), 1u);
    EXPECT_TRUE(Has(j.out, "\"wKind\": 0"));

    // The unit ID is looked up in the reader's own configuration and passed as a number to
    // `--unit`.
    const Result text =
        Cli("info " + rec + " --unit " + std::to_string(r.m_scf.FindUnit1(Utf8ToGbk("线路1").c_str())));
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_TRUE(Has(text.out, "Title:      线路1\n"));
    // 1300 frames span −40.0 ms to 299.8 ms, which puts the trigger 40 ms after the first frame.
    EXPECT_TRUE(Has(text.out, "Frames:     1300, -40.0 ms to 299.8 ms\n"));
    EXPECT_TRUE(Has(text.out, "Segments:   [0, 1300)\n"));
    EXPECT_TRUE(Has(text.out, "The reader accepted the recording.\n"));
}

TEST_F(CliTest, SamplesCarryFramesAndChannelValues) {
    // A one-board stream of 0.05 seconds. The JSON then carries the frame index and the raw frame
    // memory, not only the header.
    ASSERT_EQ(Cli("sample " + rec + " --kind 3 --seconds 0.05 --boards 1").status, 0);
    const Result j = Cli("info " + rec + " --analog 1 --json --samples");
    ASSERT_EQ(j.status, 0) << j.out;
    EXPECT_TRUE(Has(j.out, "\"m_nFrames\": 449"));  // 450 frames written, the last one not counted
    EXPECT_TRUE(Has(j.out, "\"m_pfrmInfo\": ["));
    EXPECT_TRUE(Has(j.out, "\"bMark\": 171"));
    EXPECT_TRUE(Has(j.out, "\"nTime\": -400"));
    EXPECT_TRUE(Has(j.out, "\"lpMem\": ["));
    EXPECT_TRUE(Has(j.out, "\"dwMagic\": 305419896"));
}

// Exit status 1 marks a recording or file that the tool or reader refused. Exit status 2 marks
// wrong arguments, which fail before any file is touched.
TEST_F(CliTest, ExitCodesAndMessages) {
    ASSERT_EQ(Cli("sample " + rec + " --seconds 0.1").status, 0);
    const std::string k3 = dir.file("k3.wfd");
    ASSERT_EQ(Cli("sample " + k3 + " --kind 3 --seconds 0.1").status, 0);
    const std::string missing = dir.file("none.wfd");
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string part;
    };
    // The refusal texts are the reader's own messages with code 2, printed as "[2] text" or as a
    // JSON "text" field.
    const Case cases[] = {
        {"missing recording", "info " + missing, 1,
         "The reader refused the recording.\n  [2] PRN==>ReadHdrInfo读文件属性出错：[" + missing + "]\n"},
        {"refused as JSON", "info " + missing + " --json", 1,
         "\"text\": \"PRN==>ReadHdrInfo读文件属性出错：[" + missing + "]\""},
        {"a stream has no boards", "info " + k3, 1, "[2] PRN==>没有要打印的通道: [" + k3 + "]"},
        {"board beyond the station", "info " + rec + " --board 3", 1, "PRN==>数据最小长度为0: [" + rec + "]"},
        {"mixed selections", "info " + rec + " --board 1 --analog 1", 2,
         "--board, --unit and --types do not mix with --analog, --digital, --id and --segments"},
        {"channel 0", "info " + rec + " --analog 0", 2,
         "'0' is no channel number or range (channels count from 1)"},
        {"17 analog channels", "info " + rec + " --analog 1-17", 2, "more than 16 channels in '1-17'"},
        {"unknown types", "info " + rec + " --types some", 2,
         "--types takes analog, digital or both: 'some'"},
        {"bad segments", "info " + rec + " --segments ABCDE", 2, "--segments takes ABCD, ABC or AB: 'ABCDE'"},
        {"samples without json", "info " + rec + " --samples", 2, "--samples goes with --json"},
        {"no recording", "info", 2, "no recording given"},
        {"existing output", "sample " + rec, 1, rec + ": exists (--force replaces it)"},
        {"kind 4", "sample " + dir.file("b.wfd") + " --kind 4", 2, "--kind takes 0 to 3: '4'"},
        {"zero seconds", "sample " + dir.file("b.wfd") + " --seconds 0", 2,
         "--seconds takes 0.01 to 3600: '0'"},
        {"missing directory", "sample " + dir.file("no/b.wfd"), 1, dir.file("no/b.wfd") + ": cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_TRUE(Has(r.out, c.part)) << r.out;
    }
    // Nothing is left of refused samples.
    struct stat st {};
    // The refused sample commands left neither the recording nor its report behind.
    EXPECT_NE(::stat(dir.file("b.wfd").c_str(), &st), 0);
    EXPECT_NE(::stat(dir.file("b.rpt").c_str(), &st), 0);
    // `--force` lets `sample` replace the existing recording that the "existing output" case
    // refused.
    EXPECT_EQ(Cli("sample " + rec + " --force --seconds 0.2").status, 0);
}

TEST_F(CliTest, HelpNamesEveryOption) {
    const Result info = Cli("info --help");
    EXPECT_EQ(info.status, 0);
    for (const char* opt : {"--board", "--unit", "--types", "--analog", "--digital", "--id", "--segments",
                            "--json", "--samples"})
        EXPECT_TRUE(Has(info.out, opt)) << opt;
    const Result sample = Cli("sample --help");
    EXPECT_EQ(sample.status, 0);
    for (const char* opt : {"--kind", "--seconds", "--boards", "--force", ".rpt"})
        EXPECT_TRUE(Has(sample.out, opt)) << opt;
}

}  // namespace
