// The print job where the printer is missing or refuses the printout, on a
// private scheduler whose queues the test arranges.
#include "JobFixture.h"
#include "platform/CupsSpooler.h"
#include "print/PrinterSpool.h"
#include "spool/SpoolTestUtil.h"
#include "support/PrinterSandbox.h"

using namespace jobtest;
using wfdtest::TempDir;

namespace {

class JobSpoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* state = std::getenv("CUPS_SANDBOX_STATE");
        ASSERT_NE(state, nullptr) << "run through ctest (fixture wfd_cups_scratch)";
        server = wfdtest::ReadEnvFile(state)["CUPS_SERVER"];
        ASSERT_FALSE(server.empty());
        ::setenv("CUPS_SERVER", server.c_str(), 1);
        SetDefaultSpooler(nullptr);
        SetQueues({});
        ASSERT_TRUE(m.Install(host.hWnd()));
    }
    void TearDown() override { SetQueues({}); }

    // Leaves exactly these raw queues, all to a port that refuses connections.
    void SetQueues(const std::vector<std::string>& names) { wfdtest::SetScratchQueues(server, names); }

    std::string server;
    TempDir dir;
    wfdtest::TestHost host;
    JobManager m;
};

TEST_F(JobSpoolTest, NoPrinterIsReportedBeforeTheRecordingIsOpened) {
    SetQueues({"Office-Laser"});
    Sample s(dir.file("F001.dat"), 1.0);
    // A recording that does not exist: had the job opened it, the reader
    // would have spoken first.
    std::string missing = dir.file("missing.dat");
    EXPECT_EQ(RunJob(m, host, s, 0, missing),
              (std::vector<StatusMsg>{Prepare(s, missing),
                                      Text(2, "PRN==>没有找到适用的打印机：%s", missing.c_str())}));
    EXPECT_EQ(RunJob(m, host, s, 0),
              (std::vector<StatusMsg>{Prepare(s, s.file),
                                      Text(2, "PRN==>没有找到适用的打印机：%s", s.file.c_str())}));
    EXPECT_FALSE(Exists(s.file + ".prn"));
}

TEST_F(JobSpoolTest, PrinterRefusingThePrintoutLeavesNoFile) {
    SetQueues({"LQ-300"});
    Sample s(dir.file("F001.dat"), 1.0);
    auto msgs = RunJob(m, host, s, 2);
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[3], Text(2, "PRN==>数据不能输送到打印机：%s", s.file.c_str()));
    EXPECT_FALSE(Exists(s.file + ".prn"));
    EXPECT_EQ(wfdtest::ActiveJobs(server), 0);
}

}  // namespace
