// Printing a file through the private scheduler to the virtual LQ-300.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/Spooler.h"
#include "print/PrinterSpool.h"
#include "spool/SpoolTestUtil.h"
#include "support/PrinterSandbox.h"
#include "support/TestSupport.h"

namespace wfdtest {
namespace {

// m_fx names the private scheduler and the directory where the virtual LQ-300 stores each job it
// receives.
class SpoolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadPrinterFixture(m_fx)); }

    PrinterFixture m_fx;
    TempDir m_dir;
};

std::string RandomBytes(std::size_t n) {
    // A fixed seed gives the same bytes on every run. Each call starts over, so the 2500-byte case
    // is the start of the larger one.
    std::mt19937 rng(20261212);
    std::string s(n, '\0');
    // Only the low 8 bits of each 32-bit draw are kept.
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

TEST_F(SpoolTest, FileArrivesAtThePrinterByteForByteAsOneJob) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // 3 * 1024 * 1024 divides by both 1024 and 32768, so the extra 17 bytes leave a short last
    // chunk.
    const Case cases[] = {
        {"empty", ""},
        {"2500 bytes", RandomBytes(2500)},
        {"3 MB of random bytes", RandomBytes(3 * 1024 * 1024 + 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = m_dir.file("wave.prn");
        WriteAll(file, c.bytes);
        std::string printer = "LQ-300";
        ASSERT_EQ(FindPrinter(printer), 1) << CSpooler::LastError();
        // FindPrinter leaves an exact name that is already upper-case as it is.
        EXPECT_EQ(printer, "LQ-300");
        auto before = JobFiles(m_fx.jobDir);
        int sockets = OpenSockets();

        // An empty file also returns 1.
        ASSERT_EQ(SpoolFile(file.c_str(), printer.c_str()), 1) << CSpooler::LastError();

        // No job may still be pending once SpoolFile has returned.
        EXPECT_EQ(ActiveJobs(m_fx.server), 0);
        EXPECT_EQ(OpenSockets(), sockets);
        auto after = JobFiles(m_fx.jobDir);
        if (c.bytes.empty()) {
            // The scheduler takes no empty document: the job ends without
            // reaching the printer.
            EXPECT_EQ(after, before);
            continue;
        }
        ASSERT_EQ(after.size(), before.size() + 1);
        // The new file must not be one of the earlier jobs.
        EXPECT_EQ(std::find(before.begin(), before.end(), after.back()), before.end());
        std::string got = ReadAll(m_fx.jobDir + "/" + after.back());
        EXPECT_EQ(got.size(), c.bytes.size());
        EXPECT_TRUE(got == c.bytes) << "the job's bytes differ from the file's";
    }
}

TEST_F(SpoolTest, UnreadableFileSendsNothingAndLeavesNoJob) {
    struct Case {
        const char* name;
        std::string file;
        std::string error;
    };
    const std::string missing = m_dir.file("missing.prn");
    const std::string dir = m_dir.path().string();
    // Opening a directory fails too, with the system's "Is a directory".
    const Case cases[] = {
        {"missing file", missing, "cannot open " + missing + ": No such file or directory"},
        {"a directory", dir, "cannot open " + dir + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = JobFiles(m_fx.jobDir);
        int sockets = OpenSockets();
        EXPECT_EQ(SpoolFile(c.file.c_str(), "LQ-300"), 0);
        EXPECT_EQ(CSpooler::LastError(), c.error);
        EXPECT_EQ(JobFiles(m_fx.jobDir), before);
        EXPECT_EQ(ActiveJobs(m_fx.server), 0);
        EXPECT_EQ(OpenSockets(), sockets);
    }
}

}  // namespace
}  // namespace wfdtest
