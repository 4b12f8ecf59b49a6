// wfdprint print --printer and wfdprint printers against the scratch
// scheduler: a queue with a driver CUPS ships converts the printout's PDF for
// a virtual printer; the LQ-300 queue still gets the ESC/P bytes; a stopped
// queue gives the spool failure text.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "preview/EscpPrintout.h"
#include "spool/SpoolTestUtil.h"
#include "support/PrinterSandbox.h"
#include "support/TestSupport.h"

namespace {

using namespace wfdtest;

// CUPS ships this driver (rastertoepson): PDF in, 24-pin ESC/P out.
constexpr const char* kDriver = "drv:///sample.drv/epson24.ppd";

class PrintToTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* state = std::getenv("CUPS_SANDBOX_STATE");
        ASSERT_TRUE(state) << "needs the wfd_cups_scratch fixture";
        m_server = ReadEnvFile(state)["CUPS_SERVER"];
        ASSERT_FALSE(m_server.empty()) << "no scratch scheduler in " << state;
        ::setenv("CUPS_SERVER", m_server.c_str(), 1);
        std::filesystem::create_directory(m_jobs);
        m_pid = StartVPrinter(VPRINTER_BIN, {"--out", m_jobs}, m_dir.file("port"), m_dir.file("vlog"), m_port);
        ASSERT_GT(m_port, 0);
        ASSERT_NO_FATAL_FAILURE(SetScratchQueues(m_server, {}));
        const std::string port = std::to_string(m_port);
        for (const auto& [name, model] : std::vector<std::pair<std::string, std::string>>{
                 {"LQ-300", "raw"}, {"Office", kDriver}, {"Stopped", kDriver}})
            ASSERT_EQ(RunProgram({kSandbox, "add-queue", name, port, model}), 0) << name;
        ASSERT_EQ(RunProgram({"/usr/sbin/cupsdisable", "Stopped"}, m_server), 0);
        ASSERT_EQ(Cli({"sample", m_rec}), 0);
    }
    void TearDown() override {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        SetScratchQueues(m_server, {});
    }
    int Cli(std::vector<std::string> args) {
        args.insert(args.begin(), WFDPRINT_CLI);
        return RunProgram(args, m_server, m_dir.file("out"), m_dir.file("err"));
    }
    // The one job the virtual printer received since the last call.
    std::string NextJob() {
        const auto files = JobFiles(m_jobs);
        EXPECT_EQ(files.size(), m_seen + 1);
        if (files.size() != m_seen + 1) return {};
        return ReadAll(m_jobs + "/" + files[m_seen++]);
    }

    const std::string kSandbox = WFD_SOURCE_DIR "/scripts/cups-sandbox";
    TempDir m_dir;
    const std::string m_jobs = m_dir.file("jobs"), m_rec = m_dir.file("F001.dat");
    std::string m_server;
    pid_t m_pid = -1;
    int m_port = 0;
    std::size_t m_seen = 0;
};

TEST_F(PrintToTest, DriverQueueRawQueueAndStoppedQueue) {
    ASSERT_EQ(Cli({"printers"}), 0);
    EXPECT_EQ(ReadAll(m_dir.file("out")),
              "LQ-300   raw     <- LQ-300\n"
              "Office   driver\n"
              "Stopped  driver\n");

    // The driver's filters turn the PDF into the printer's language: bit
    // images, none of our text.
    ASSERT_EQ(Cli({"print", m_rec, "--printer", "office"}), 0) << ReadAll(m_dir.file("err"));
    EXPECT_NE(ReadAll(m_dir.file("out")).find("Office as PDF"), std::string::npos);
    const std::string converted = NextJob();
    const CEscpPrintout picture = InterpretEscp(converted);
    EXPECT_GT(picture.images.size(), 100u);
    EXPECT_TRUE(picture.glyphs.empty());

    // The raw queue gets the printout as render writes it (the print time in
    // it may differ, its length not).
    ASSERT_EQ(Cli({"render", m_rec, "-o", m_dir.file("r.prn")}), 0);
    const std::string rendered = ReadAll(m_dir.file("r.prn"));
    ASSERT_EQ(Cli({"print", m_rec, "--printer", "LQ-300"}), 0) << ReadAll(m_dir.file("err"));
    const std::string raw = NextJob();
    EXPECT_EQ(raw.size(), rendered.size());
    EXPECT_EQ(raw.substr(0, 19), rendered.substr(0, 19));
    // --format overrides the guess: ESC/P to the driver queue goes through raw.
    ASSERT_EQ(Cli({"print", m_rec, "--printer", "Office", "--format", "escp"}), 0);
    EXPECT_EQ(NextJob().size(), rendered.size());

    // A stopped queue: the job is cancelled and the spool failure text shown.
    EXPECT_EQ(Cli({"print", m_rec, "--printer", "Stopped"}), 1);
    const std::string err = ReadAll(m_dir.file("err"));
    EXPECT_NE(err.find("error: PRN==>数据不能输送到打印机：" + m_rec + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("printer Stopped is stopped"), std::string::npos) << err;
    EXPECT_EQ(JobFiles(m_jobs).size(), m_seen);

    EXPECT_EQ(Cli({"print", m_rec, "--printer", "Nowhere"}), 1);
    EXPECT_NE(ReadAll(m_dir.file("err")).find("error: PRN==>没有找到适用的打印机：" + m_rec), std::string::npos);
    EXPECT_EQ(Cli({"print", m_rec, "--format", "pdf"}), 2);
}

}  // namespace
