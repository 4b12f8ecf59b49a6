// Discovery and spooling over the in-memory spooler: what CUPS cannot show
// (the order of the spooler calls, refused writes, printers without values).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/Spooler.h"
#include "print/PrinterSpool.h"
#include "support/MemSpooler.h"
#include "support/TestSupport.h"

namespace wfdtest {
namespace {

using Calls = std::vector<std::string>;

// Tests against CMemSpooler, which records each call it gets as a line of text. Its fields failAt,
// acceptBytes, onWrite and listFails make single steps fail.
class MemSpoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One entry: the list key, "Name" and "DataType", all present, so ReadPrinterInfo and
        // SpoolFile succeed for "LQ-300".
        m_spooler->printers = {{"LQ-300", "LQ-300", "RAW"}};
        SetDefaultSpooler(m_spooler);
    }
    // Otherwise later tests in the same process would keep talking to this in-memory spooler.
    void TearDown() override { SetDefaultSpooler(nullptr); }

    // A file of n bytes 0, 1, 2, ...; its name.
    std::string File(std::size_t n) {
        // Byte i is i*7+1 cut to 8 bits (byte 37 gives 260, so 4), so a lost or repeated chunk
        // shows up in the data. The function returns these bytes, not the file's name.
        std::string bytes(n, '\0');
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
        WriteAll(m_file, bytes);
        return bytes;
    }
    // The calls of one job from open to close, writes as given.
    Calls Job(const Calls& middle) {
        // The start every job shares: open the printer by "Name", start a document named by the
        // file's path, then start one page. The caller adds the writes and the endings.
        Calls c = {"OpenPrinter LQ-300", "StartDoc " + m_file, "StartPage"};
        c.insert(c.end(), middle.begin(), middle.end());
        return c;
    }

    // Shared, so the fixture reads the calls and data of the very object the library spools
    // through.
    std::shared_ptr<CMemSpooler> m_spooler = std::make_shared<CMemSpooler>();
    TempDir m_dir;
    // Members start in declaration order, so m_dir exists before m_file asks it for a path.
    std::string m_file = m_dir.file("wave.prn");
};

// Each write carries at most 1024 bytes: 2500 is 1024 + 1024 + 452. An empty file still opens and
// ends a document and a page, with no Write between.
TEST_F(MemSpoolTest, FileGoesOutInWritesOf1024Bytes) {
    struct Case {
        const char* name;
        std::size_t size;
        Calls writes;
    };
    const Case cases[] = {
        {"empty file: a job without data", 0, {}},
        {"one byte", 1, {"Write 1"}},
        {"exactly one chunk", 1024, {"Write 1024"}},
        {"one byte more", 1025, {"Write 1024", "Write 1"}},
        {"2500 bytes", 2500, {"Write 1024", "Write 1024", "Write 452"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The spooler keeps adding to calls and data, so each case starts from empty.
        m_spooler->calls.clear();
        m_spooler->data.clear();
        std::string bytes = File(c.size);
        EXPECT_EQ(SpoolFile(m_file.c_str(), "LQ-300"), 1);
        Calls tail = c.writes;
        tail.insert(tail.end(), {"EndPage", "EndDoc", "Close"});
        EXPECT_EQ(m_spooler->calls, Job(tail));
        EXPECT_TRUE(m_spooler->data == bytes);
    }
}

// failAt names the step the spooler fails, and the spool then ends only what had begun. A failed
// StartDoc is followed by Close alone, and a failed StartPage by EndDoc and Close, without
// EndPage. For the later steps, the 1500 bytes go out as 1024 + 476 before the failure.
TEST_F(MemSpoolTest, FailureAtAnyStepEndsWhatWasStartedAndFails) {
    struct Case {
        const char* failAt;
        Calls calls;
    };
    const std::string start = "StartDoc " + m_file;
    const Case cases[] = {
        {"OpenPrinter", {"OpenPrinter LQ-300 failed"}},
        {"StartDoc", {"OpenPrinter LQ-300", start + " failed", "Close"}},
        {"StartPage", {"OpenPrinter LQ-300", start, "StartPage failed", "EndDoc", "Close"}},
        {"EndPage", Job({"Write 1024", "Write 476", "EndPage failed", "EndDoc", "Close"})},
        {"EndDoc", Job({"Write 1024", "Write 476", "EndPage", "EndDoc failed", "Close"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        m_spooler->calls.clear();
        m_spooler->failAt = c.failAt;
        File(1500);
        EXPECT_EQ(SpoolFile(m_file.c_str(), "LQ-300"), 0);
        EXPECT_EQ(m_spooler->calls, c.calls);
        // The spooler's own error message is what ends up in LastError.
        EXPECT_EQ(CSpooler::LastError(), std::string(c.failAt) + " failed");
    }
}

TEST_F(MemSpoolTest, RefusedWriteEndsTheJobAndFails) {
    // The spooler takes the first 1024 bytes and refuses the next write. The page, the document
    // and the printer are still ended, in that order.
    m_spooler->acceptBytes = 1024;
    std::string bytes = File(2500);
    EXPECT_EQ(SpoolFile(m_file.c_str(), "LQ-300"), 0);
    EXPECT_EQ(m_spooler->calls, Job({"Write 1024", "Write 1024 refused", "EndPage", "EndDoc", "Close"}));
    EXPECT_TRUE(m_spooler->data == bytes.substr(0, 1024));
}

TEST_F(MemSpoolTest, FileThatShrinksIsClosedWithoutEndingTheDocument) {
    // The first read fills the 32768-byte buffer; the file then loses its tail,
    // so the read after the buffer delivers nothing.
    m_spooler->onWrite = [&](std::size_t) { std::filesystem::resize_file(m_file, 1024); };
    // The first write cuts the file from 40000 bytes to 1024. The 32768 bytes already read go out
    // as 32 writes of 1024, the next read at offset 32768 gets nothing, and the spool closes the
    // printer without EndPage or EndDoc.
    File(40000);
    EXPECT_EQ(SpoolFile(m_file.c_str(), "LQ-300"), 0);
    Calls writes(32, "Write 1024");
    writes.push_back("Close");
    EXPECT_EQ(m_spooler->calls, Job(writes));
    EXPECT_EQ(CSpooler::LastError(), "cannot read " + m_file + " to its end");
}

TEST_F(MemSpoolTest, UnreadableFileOpensNoPrinter) {
    std::string missing = m_dir.file("missing.prn");
    // The file is opened before the spooler is touched, so a missing file makes no call at all;
    // the error carries the system's message.
    EXPECT_EQ(SpoolFile(missing.c_str(), "LQ-300"), 0);
    EXPECT_EQ(m_spooler->calls, Calls{});
    EXPECT_EQ(CSpooler::LastError(), "cannot open " + missing + ": No such file or directory");
}

// "Name" may have up to 255 bytes and "DataType" up to 63; one byte more counts as a missing
// value. Either failure empties both outputs and sets an error naming the value.
TEST_F(MemSpoolTest, PrinterValuesMustExistAndFitTheirBuffers) {
    using Opt = std::optional<std::string>;
    struct Case {
        const char* name;
        Opt value;
        Opt dataType;
        int result;
        std::string error;
    };
    const Case cases[] = {
        {"both values", "lq-300 on lpt1", "RAW", 1, ""},
        {"no DataType", "LQ-300", std::nullopt, 0, "printer LQ-300 has no usable \"DataType\""},
        {"no Name", std::nullopt, "RAW", 0, "printer LQ-300 has no usable \"Name\""},
        {"Name of 255 bytes", std::string(255, 'N'), "RAW", 1, ""},
        {"Name of 256 bytes", std::string(256, 'N'), "RAW", 0, "printer LQ-300 has no usable \"Name\""},
        {"DataType of 63 bytes", "LQ-300", std::string(63, 'T'), 1, ""},
        {"DataType of 64 bytes", "LQ-300", std::string(64, 'T'), 0,
         "printer LQ-300 has no usable \"DataType\""},
    };
    File(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_spooler->printers = {{"LQ-300", c.value, c.dataType}};
        std::string name = "old", dataType = "old";
        // Cleared so that a success can be seen to leave no error.
        CSpooler::SetLastError("");
        EXPECT_EQ(ReadPrinterInfo("LQ-300", name, dataType), c.result);
        EXPECT_EQ(name, c.result ? *c.value : "");
        EXPECT_EQ(dataType, c.result ? *c.dataType : "");
        EXPECT_EQ(CSpooler::LastError(), c.error);

        // The spool opens the printer by its "Name", and not at all without both values.
        m_spooler->calls.clear();
        // SpoolFile reads the same values first and fails wherever ReadPrinterInfo does. It opens
        // the printer by "Name", e.g. "lq-300 on lpt1", not by the list key.
        EXPECT_EQ(SpoolFile(m_file.c_str(), "LQ-300"), c.result);
        if (c.result) {
            ASSERT_FALSE(m_spooler->calls.empty());
            EXPECT_EQ(m_spooler->calls.front(), "OpenPrinter " + *c.value);
        } else {
            EXPECT_EQ(m_spooler->calls, Calls{});
        }
    }
}

// The text must equal the upper-cased list key in full: the key in its own case, a prefix and an
// empty text all fail.
TEST_F(MemSpoolTest, ReadPrinterInfoWantsTheUpperCasedListName) {
    m_spooler->printers = {{"Epson-Lq-300", "Epson-Lq-300", "RAW"}};
    struct Case {
        const char* printer;
        int result;
    };
    const Case cases[] = {{"EPSON-LQ-300", 1}, {"Epson-Lq-300", 0}, {"EPSON-LQ-30", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        std::string name, dataType;
        EXPECT_EQ(ReadPrinterInfo(c.printer, name, dataType), c.result);
        EXPECT_EQ(name, c.result ? "Epson-Lq-300" : "");
    }
}

// FindPrinter upper-cases only the ASCII letters of the text and of each key, tests whether the
// key contains the text and takes the last entry that matches, so "lq-300 b" beats "LQ-300 A". The
// text stays upper-cased when nothing matches or the list cannot be read.
TEST_F(MemSpoolTest, FindPrinterMatchesUpperCasedNamesFromTheLastEntry) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        bool listFails;
        std::string wanted;
        int result;
        std::string text;
    };
    const Case cases[] = {
        {"the last entry that matches wins",
         {"LQ-300 A", "Laser", "lq-300 b", "Dot"},
         false,
         "LQ-300",
         1,
         "LQ-300 B"},
        {"wanted text in any case", {"Epson LQ-300+"}, false, "lq-300", 1, "EPSON LQ-300+"},
        {"only ASCII letters change", {"打印机-lq-300"}, false, "LQ-300", 1, "打印机-LQ-300"},
        {"no match leaves the text upper-cased", {"Laser", "LQ-30"}, false, "lq-300", 0, "LQ-300"},
        {"empty list", {}, false, "Lq-300", 0, "LQ-300"},
        {"list unreadable", {"LQ-300"}, true, "lq-300", 0, "LQ-300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_spooler->printers.clear();
        // Each key also serves as its own "Name", with a RAW data type.
        for (const auto& k : c.keys) m_spooler->printers.push_back({k, k, "RAW"});
        m_spooler->listFails = c.listFails;
        std::string text = c.wanted;
        EXPECT_EQ(FindPrinter(text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
}  // namespace wfdtest
