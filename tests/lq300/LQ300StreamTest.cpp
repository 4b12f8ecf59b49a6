// The ESC/P byte stream as it lands in the output file, and the output buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lq300/LQ300Doc.h"
#include "platform/Gbk.h"
#include "support/TestSupport.h"

namespace {

using wfdtest::Hex;
using wfdtest::TempDir;

// Reaches the private command helpers.
class TestDoc : public CLQ300Doc {
public:
    using CLQ300Doc::biosch;
    using CLQ300Doc::biosp;
    using CLQ300Doc::setprn;
};

// Gives a repeatable byte pattern. Step 31 is odd, so it walks through all 256 values, 0x00 and
// 0x1B included; the seed shifts it so that two buffers differ.
std::string Bytes(std::size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return s;
}

std::uintmax_t SizeOf(const std::string& path) {
    // The size on disk shows only what has been flushed, not what still sits in the buffer.
    return std::filesystem::file_size(path);
}

class LQ300Stream : public ::testing::Test {
protected:
    // Runs `body` on a document writing to a fresh file; the file's bytes after
    // ClosePrintOutFile, in hex.
    std::string Run(const std::function<int(TestDoc&)>& body, int expectResult) {
        auto doc = std::make_unique<TestDoc>();
        // OpenPrintOutFile returns 1 on success and 0 on failure.
        EXPECT_EQ(doc->OpenPrintOutFile(m_path.c_str()), 1);
        EXPECT_EQ(body(*doc), expectResult);
        // Closing flushes the buffer; without it the bytes stay in memory, as
        // DestructionWithoutCloseLosesTheBuffer shows.
        doc->ClosePrintOutFile();
        EXPECT_FALSE(doc->IsOutputFailed());
        return Hex(wfdtest::ReadAll(m_path));
    }

    TempDir m_dir;
    // m_dir is initialised first because it is declared first, so the path can be built from it.
    std::string m_path = m_dir.file("job.wfd.prn");
};

TEST_F(LQ300Stream, CommandBytes) {
    struct Case {
        const char* name;
        std::function<int(TestDoc&)> body;
        int result;
        const char* hex;
    };
    // Move divides both coordinates by 6, truncating, and sends each one low byte first: 725 gives
    // 120 (78 00), 1600 gives 266 (0A 01), 3000 gives 500 (F4 01). Negative values clamp to 0, and
    // values past 16 bits to FF FF. SetGraphMode sends the width the same way, 2862 as 2E 0B. GLF
    // sends only the low byte, so -56 leaves as C8. Counts of zero or less in SPACE, CMD and
    // biosch send nothing.
    const Case cases[] = {
        {"Init", [](TestDoc& d) { return d.Init(); }, 0,
         "1B 40 00 00 00 1C 26 1C 55 1B 63 01 00 1B 28 55 01 00 14"},
        {"GLF(24)", [](TestDoc& d) { return d.GLF(24); }, 0, "1B 4A 18 0D"},
        {"GLF(-56) sends the byte", [](TestDoc& d) { return d.GLF(-56); }, 0, "1B 4A C8 0D"},
        {"TLF", [](TestDoc& d) { return d.TLF(); }, 0, "0D 0A"},
        {"CR", [](TestDoc& d) { return d.CR(); }, 0, "0D"},
        {"FF", [](TestDoc& d) { return d.FF(); }, 0, "0C"},
        {"SPACE(3)", [](TestDoc& d) { return d.SPACE(3); }, 0, "20 20 20"},
        {"SPACE(0)", [](TestDoc& d) { return d.SPACE(0); }, 0, ""},
        {"SPACE(-2)", [](TestDoc& d) { return d.SPACE(-2); }, 0, ""},
        {"Move(725, 1)", [](TestDoc& d) { return d.Move(725, 1); }, 0,
         "1B 28 55 01 00 3C 1B 24 78 00 1B 28 56 02 00 00 00 1B 28 55 01 00 14"},
        {"Move(1600, 0)", [](TestDoc& d) { return d.Move(1600, 0); }, 0,
         "1B 28 55 01 00 3C 1B 24 0A 01 1B 28 56 02 00 00 00 1B 28 55 01 00 14"},
        {"Move(0, 3000)", [](TestDoc& d) { return d.Move(0, 3000); }, 0,
         "1B 28 55 01 00 3C 1B 24 00 00 1B 28 56 02 00 F4 01 1B 28 55 01 00 14"},
        {"Move negative: position 0", [](TestDoc& d) { return d.Move(-725, INT_MIN); }, 0,
         "1B 28 55 01 00 3C 1B 24 00 00 1B 28 56 02 00 00 00 1B 28 55 01 00 14"},
        {"Move beyond 16 bits: the farthest position", [](TestDoc& d) { return d.Move(INT_MAX, 6 * 65536); },
         0, "1B 28 55 01 00 3C 1B 24 FF FF 1B 28 56 02 00 FF FF 1B 28 55 01 00 14"},
        {"SetCharMode('&')", [](TestDoc& d) { return d.SetCharMode('&'); }, 0, "1C 26"},
        {"SetHzDir('J')", [](TestDoc& d) { return d.SetHzDir('J'); }, 0, "1C 4A"},
        {"textout",
         [](TestDoc& d) {
             // The literal is split so that \x1B is not read together with the following B as one
             // longer hex escape; textout passes the escape byte through unchanged.
             return d.textout(
                 "A\x1B"
                 "B");
         },
         0, "41 1B 42"},
        {"textout(NULL)", [](TestDoc& d) { return d.textout(nullptr); }, 0, ""},
        {"vtextout(\"AB\")", [](TestDoc& d) { return d.vtextout("AB"); }, 0, "1C 4A 41 42 1C 4B"},
        {"vtextout('1', '2')", [](TestDoc& d) { return d.vtextout('1', '2'); }, 0, "1C 4A 1C 44 31 32 1C 4B"},
        {"SetGraphMode at 2862", [](TestDoc& d) { return d.SetWidth(2862) == 2862 ? d.SetGraphMode() : -1; },
         0, "1B 2A 28 2E 0B"},
        {"CMD", [](TestDoc& d) { return d.CMD("\x1B\x33\x18", 3); }, 0, "1B 33 18"},
        {"CMD unsigned",
         [](TestDoc& d) {
             // A zero byte and bytes above 0x7F go out as given; the count, not a terminator, sets
             // the length.
             const unsigned char b[] = {0xFF, 0x00, 0x7F};
             return d.CMD(b, 3);
         },
         0, "FF 00 7F"},
        {"CMD of a negative count", [](TestDoc& d) { return d.CMD("abc", -3); }, 0, ""},
        {"biosp", [](TestDoc& d) { return d.biosp(2, "xyz"); }, 0, "78 79"},
        {"biosch", [](TestDoc& d) { return d.biosch(4, '\x1C'); }, 0, "1C 1C 1C 1C"},
        {"biosch(0)", [](TestDoc& d) { return d.biosch(0, 'x'); }, 0, ""},
    };
    // Each case writes into a fresh document and a freshly opened file through Run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.body, c.result), c.hex);
    }
}

TEST_F(LQ300Stream, GbkTextPassesThrough) {
    // The text is converted to GBK first. textout sends the double-byte text byte for byte, and
    // vtextout only wraps it in 1C 4A ... 1C 4B.
    const std::string gbk = Utf8ToGbk("故障录波：ABC【1】");
    EXPECT_EQ(Run([&](TestDoc& d) { return d.textout(gbk.c_str()); }, 0), Hex(gbk));
    EXPECT_EQ(Run([&](TestDoc& d) { return d.vtextout(gbk.c_str()); }, 0), "1C 4A " + Hex(gbk) + " 1C 4B");
}

TEST_F(LQ300Stream, SetprnTable) {
    // Entries 0 to 10 each send five bytes.
    const char* const entries[] = {
        "1B 40 00 00 00", "1C 26 00 00 00", "1C 0F 00 00 00", "1C 72 01 00 00",
        "1C 57 01 00 00", "1C 57 00 00 00", "1B 2B 30 00 00", "1C 53 00 00 00",
        "1C 78 01 00 00", "1C 78 00 00 00", "1C 72 00 00 00",
    };
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Run([i](TestDoc& d) { return d.setprn(i); }, 0), entries[i]);
    }
    // Outside 0..10, INT_MIN included, setprn returns 301 and sends nothing.
    for (int i : {-1, 11, INT_MIN}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Run([i](TestDoc& d) { return d.setprn(i); }, 301), "");
    }
}

TEST_F(LQ300Stream, PrintMapSendsThreeBytesPerColumn) {
    // Width 200: header with n = 200, then 600 bytes; byte 3 never goes out.
    std::string data(600, '\0');
    // dot(0,0) is 0x80 in byte 0 of column 0, dot(0,23) is 0x01 in byte 2, and dot(199,8) is 0x80
    // in byte 1 of column 199, at offset 3 * 199 + 1.
    data[0] = '\x80';
    data[2] = '\x01';
    data[3 * 199 + 1] = '\x80';
    EXPECT_EQ(Run(
                  [](TestDoc& d) {
                      d.SetWidth(200);
                      MAP m{};
                      m.b[3] = 0xAB;
                      // Copy mode puts 0xAB in byte 3 of every column, and that byte never appears
                      // in the output.
                      d.fill(m, 1);
                      d.dot(0, 0);
                      d.dot(0, 23);
                      d.dot(199, 8);
                      d.dot(200, 0);  // outside
                      return d.PrintMap();
                  },
                  0),
              "1B 2A 28 C8 00 " + Hex(data));

    // The caller's own columns, at the full width.
    std::string full(3 * 2862, '\0');
    // Only the middle byte of each column varies, as x & 0xFF, matching the words built below.
    for (int x = 0; x < 2862; ++x) full[3 * x + 1] = static_cast<char>(x & 0xFF);
    EXPECT_EQ(Run(
                  [](TestDoc& d) {
                      // Init writes its setup bytes and leaves the width at 2862, so the header
                      // carries 2E 0B.
                      d.Init();
                      // static keeps the 2862 columns off the stack.
                      static MAP cols[2862];
                      for (int x = 0; x < 2862; ++x)
                          cols[x].dw = static_cast<DWORD>((x & 0xFF) << 8) | 0xCD000000u;
                      return d.PrintMap(cols);
                  },
                  0),
              "1B 40 00 00 00 1C 26 1C 55 1B 63 01 00 1B 28 55 01 00 14 1B 2A 28 2E 0B " + Hex(full));

    // A null column pointer returns 301 and writes nothing.
    EXPECT_EQ(Run([](TestDoc& d) { return d.PrintMap(nullptr); }, 301), "");
}

TEST_F(LQ300Stream, PrintMapOfEveryWidthAndPlaceInTheBuffer) {
    // Columns of three distinct bytes and a fourth never sent; every width
    // (the wide encodings stop short of the end at different widths) and
    // bands ending at, just before and just past the buffer's end.
    static MAP cols[CLQ300Doc::kMaxWidth];
    for (int x = 0; x < CLQ300Doc::kMaxWidth; ++x)
        cols[x].dw = static_cast<DWORD>(x * 2654435761u) ^ static_cast<DWORD>(x << 3);
    auto image = [](int width) {
        // Expected band: ESC * 0x28, the width's low byte then its high byte, then bytes 0 to 2 of
        // each column.
        std::string b = {'\x1B', '*', '\x28', static_cast<char>(width & 0xFF), static_cast<char>(width >> 8)};
        for (int x = 0; x < width; ++x)
            b += std::string{static_cast<char>(cols[x].b[0]), static_cast<char>(cols[x].b[1]),
                             static_cast<char>(cols[x].b[2])};
        return b;
    };
    std::vector<int> widths;
    for (int w = 1; w <= 40; ++w) widths.push_back(w);
    for (int w : {2619, 2861, 2862}) widths.push_back(w);
    for (const int w : widths) {
        // 5 header bytes plus 3 per column.
        const long band = 5 + 3L * w;
        // The lead lengths put the band's end exactly at kOutBufSize, one byte short of it, and
        // one byte past it. The last one leaves only 3 free bytes, fewer than the header needs.
        for (const long before : {0L, CLQ300Doc::kOutBufSize - band, CLQ300Doc::kOutBufSize - band - 1,
                                  CLQ300Doc::kOutBufSize - band + 1, CLQ300Doc::kOutBufSize - 3L}) {
            SCOPED_TRACE("width " + std::to_string(w) + " after " + std::to_string(before) + " bytes");
            const std::string lead = Bytes(static_cast<std::size_t>(before), static_cast<unsigned>(w));
            auto doc = std::make_unique<TestDoc>();
            ASSERT_EQ(doc->OpenPrintOutFile(m_path.c_str()), 1);
            doc->SetWidth(w);
            // The lead is written first, so the band starts at that offset inside the buffer.
            doc->Write(lead.data(), before);
            ASSERT_EQ(doc->PrintMap(cols), 0);
            doc->ClosePrintOutFile();
            const std::string got = wfdtest::ReadAll(m_path);
            // Compared with == so that a failure prints only the hex from the band onward, not
            // both whole strings.
            ASSERT_TRUE(got == lead + image(w)) << Hex(got.substr(static_cast<std::size_t>(before)));
        }
    }
}

TEST_F(LQ300Stream, ReportCopy) {
    struct Case {
        const char* name;
        std::size_t size;  // bytes of the report file; 0: no file at all
        int mode;
        int result;
        const char* setup;
    };
    // Modes 1 and 2 copy the file between setup bytes and a closing 0D 0A 0D 0A; mode 2 adds
    // setprn entries 6 and 7 after entries 0 and 1. Modes 0 and 3 return 301 with no bytes. A
    // missing file still gets the setup and closing bytes.
    const Case cases[] = {
        {"missing file", 0, 1, 0, "1B 40 00 00 00 1C 26 00 00 00"},
        {"mode 3", 100, 3, 301, ""},
        {"mode 0", 100, 0, 301, ""},
        {"two full chunks", 1024, 1, 0, "1B 40 00 00 00 1C 26 00 00 00"},
        {"a chunk and a part", 1000, 1, 0, "1B 40 00 00 00 1C 26 00 00 00"},
        {"mode 2", 3, 2, 0, "1B 40 00 00 00 1C 26 00 00 00 1B 2B 30 00 00 1C 53 00 00 00"},
        {"beyond the read and output buffers", 70001, 1, 0, "1B 40 00 00 00 1C 26 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = m_dir.file("rec.rpt");
        // The report is removed each time, so a file left by an earlier case cannot stand in for a
        // missing one.
        std::filesystem::remove(report);
        const std::string content = Bytes(c.size, 5);
        if (c.size > 0) wfdtest::WriteAll(report, content);
        const std::string out = Run([&](TestDoc& d) { return d.rpt(report.c_str(), c.mode); }, c.result);
        if (c.result != 0) {
            EXPECT_EQ(out, "");
        } else {
            // An empty report adds no body, and so no extra space in the hex.
            const std::string body = c.size > 0 ? " " + Hex(content) : "";
            EXPECT_EQ(out, std::string(c.setup) + body + " 0D 0A 0D 0A");
        }
    }
}

TEST_F(LQ300Stream, OutputBufferBoundaries) {
    struct Case {
        const char* name;
        long first, second;         // two Writes; -1 as `second`: Write(NULL, 0)
        std::uintmax_t fileBefore;  // file size before ClosePrintOutFile
        int outLen;                 // bytes still buffered
    };
    // Bytes reach the file only in whole blocks of 65535. 65500 + 35 fills a block exactly and
    // leaves nothing buffered, while 65500 + 34 stays entirely buffered. 200010 bytes write three
    // blocks and keep 200010 - 196605 = 3405. Write(NULL, 0) flushes the rest.
    const Case cases[] = {
        {"65500 + 100", 65500, 100, 65535, 65},
        {"65500 + 35", 65500, 35, 65535, 0},
        {"65500 + 34", 65500, 34, 0, 65534},
        {"a block of 200000", 10, 200000, 3 * 65535, 200010 - 3 * 65535},
        {"flush", 70, -1, 70, 0},
        {"flush of an empty buffer", 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = Bytes(static_cast<std::size_t>(c.first), 1);
        const std::string b = c.second > 0 ? Bytes(static_cast<std::size_t>(c.second), 2) : "";
        auto doc = std::make_unique<CLQ300Doc>();
        ASSERT_EQ(doc->OpenPrintOutFile(m_path.c_str()), 1);
        EXPECT_EQ(doc->Write(a.data(), c.first), 1);
        EXPECT_EQ(c.second < 0 ? doc->Write(nullptr, 0) : doc->Write(b.data(), c.second), 1);
        EXPECT_EQ(SizeOf(m_path), c.fileBefore);
        EXPECT_EQ(doc->GetOutLen(), c.outLen);
        doc->ClosePrintOutFile();
        EXPECT_FALSE(doc->IsOutputOpen());
        EXPECT_TRUE(wfdtest::ReadAll(m_path) == a + b);
    }
}

TEST_F(LQ300Stream, WritesThatCarryNothing) {
    auto doc = std::make_unique<CLQ300Doc>();
    ASSERT_EQ(doc->OpenPrintOutFile(m_path.c_str()), 1);
    EXPECT_EQ(doc->Write("abc", 3), 1);
    // A negative length, a null pointer with a length, and a zero length with a pointer are all
    // ignored and still return 1; only Write(NULL, 0) flushes.
    EXPECT_EQ(doc->Write("xyz", -1), 1);
    EXPECT_EQ(doc->Write(nullptr, 5), 1);
    EXPECT_EQ(doc->Write("xyz", 0), 1);  // not a flush
    EXPECT_EQ(doc->GetOutLen(), 3);
    EXPECT_EQ(SizeOf(m_path), 0u);
    doc->ClosePrintOutFile();
    EXPECT_EQ(wfdtest::ReadAll(m_path), "abc");
}

TEST_F(LQ300Stream, DestructionWithoutCloseLosesTheBuffer) {
    for (long n : {1000L, 65535L + 10}) {
        SCOPED_TRACE(n);
        const std::string bytes = Bytes(static_cast<std::size_t>(n));
        {
            CLQ300Doc doc;
            ASSERT_EQ(doc.OpenPrintOutFile(m_path.c_str()), 1);
            doc.Write(bytes.data(), n);
        }
        // The destructor writes nothing, so only whole blocks already flushed remain: 65545 bytes
        // leave 65535 on disk, and 1000 leave none.
        EXPECT_TRUE(wfdtest::ReadAll(m_path) == bytes.substr(0, n / 65535 * 65535));
    }
}

TEST_F(LQ300Stream, NoOutputOpen) {
    auto doc = std::make_unique<CLQ300Doc>();
    EXPECT_FALSE(doc->IsOutputOpen());
    // -1 as a handle is refused, as is a path inside a missing directory.
    EXPECT_EQ(doc->OpenPrintOutFile(reinterpret_cast<void*>(-1)), 0);
    EXPECT_FALSE(doc->IsOutputOpen());
    EXPECT_EQ(doc->OpenPrintOutFile(m_dir.file("no/such/dir.prn").c_str()), 0);
    EXPECT_FALSE(doc->IsOutputOpen());

    // Full blocks are dropped at each flush; nothing is reported.
    const std::string block = Bytes(65535);
    // With no output, the full block is still flushed out of the buffer and dropped, and neither
    // Write nor IsOutputFailed reports it.
    EXPECT_EQ(doc->Write(block.data(), 65535), 1);
    EXPECT_EQ(doc->GetOutLen(), 0);
    EXPECT_EQ(doc->Init(), 0);
    EXPECT_EQ(doc->Write(nullptr, 0), 1);
    EXPECT_EQ(doc->GetOutLen(), 0);
    EXPECT_FALSE(doc->IsOutputFailed());

    // Bytes buffered before an output opens reach it at the next flush.
    EXPECT_EQ(doc->TLF(), 0);
    ASSERT_EQ(doc->OpenPrintOutFile(m_path.c_str()), 1);
    EXPECT_EQ(doc->CR(), 0);
    doc->ClosePrintOutFile();
    EXPECT_EQ(Hex(wfdtest::ReadAll(m_path)), "0D 0A 0D");
}

TEST_F(LQ300Stream, OpeningAnotherOutputDoesNotFlush) {
    const std::string first = m_dir.file("first.prn");
    auto doc = std::make_unique<CLQ300Doc>();
    ASSERT_EQ(doc->OpenPrintOutFile(first.c_str()), 1);
    doc->textout("xy");
    // The failed open closes the first file without flushing, so xy stays buffered for the next
    // one.
    EXPECT_EQ(doc->OpenPrintOutFile(reinterpret_cast<void*>(-1)), 0);  // closes the first
    ASSERT_EQ(doc->OpenPrintOutFile(m_path.c_str()), 1);
    doc->ClosePrintOutFile();
    EXPECT_EQ(wfdtest::ReadAll(first), "");
    EXPECT_EQ(wfdtest::ReadAll(m_path), "xy");
}

TEST_F(LQ300Stream, AttachedHandleIsWrittenFromTheStartAndClosed) {
    wfdtest::WriteAll(m_path, "ZZZZ");
    // The descriptor is left at offset 4.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_END), 4);
    auto doc = std::make_unique<CLQ300Doc>();
    // Output starts at offset 0 anyway and overwrites rather than truncates, giving abZZ. Closing
    // the document also closes fd, so F_GETFD fails.
    EXPECT_EQ(doc->OpenPrintOutFile(FdToHandle(fd)), 1);
    EXPECT_TRUE(doc->IsOutputOpen());
    doc->textout("ab");
    doc->ClosePrintOutFile();
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(wfdtest::ReadAll(m_path), "abZZ");
}

TEST_F(LQ300Stream, FailedOutputWriteIsRemembered) {
    auto doc = std::make_unique<CLQ300Doc>();
    // Writes to /dev/full fail. The failure shows only once closing flushes the buffered Init
    // bytes, and opening another output clears it.
    ASSERT_EQ(doc->OpenPrintOutFile("/dev/full"), 1);
    EXPECT_EQ(doc->Init(), 0);
    EXPECT_FALSE(doc->IsOutputFailed());  // still buffered
    doc->ClosePrintOutFile();
    EXPECT_TRUE(doc->IsOutputFailed());
    ASSERT_EQ(doc->OpenPrintOutFile(m_path.c_str()), 1);
    EXPECT_FALSE(doc->IsOutputFailed());
}

TEST_F(LQ300Stream, WriteBehindKeepsEveryByte) {
    // Enough full blocks for several requests to write back, and a rest.
    const std::string bytes = Bytes(100 * 65535 + 123, 5);
    auto writeAll = [&](CLQ300Doc& doc) {
        // 1000-byte pieces make the block boundaries fall inside a Write.
        for (std::size_t at = 0; at < bytes.size(); at += 1000)
            doc.Write(bytes.data() + at, static_cast<long>(std::min<std::size_t>(1000, bytes.size() - at)));
        doc.ClosePrintOutFile();
        EXPECT_FALSE(doc.IsOutputFailed());
    };
    {
        SCOPED_TRACE("a file");
        CLQ300Doc doc;
        doc.SetWriteBehind(true);
        ASSERT_EQ(doc.OpenPrintOutFile(m_path.c_str()), 1);
        writeAll(doc);
        EXPECT_TRUE(wfdtest::ReadAll(m_path) == bytes);
    }
    {
        SCOPED_TRACE("a pipe, where writing back means nothing");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string got;
        // The reader drains the pipe concurrently so the writer is not left waiting on a full
        // pipe. It stops at end of file, which arrives when ClosePrintOutFile closes the write
        // end.
        std::thread reader([&] {
            char buf[65536];
            for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
                got.append(buf, static_cast<std::size_t>(n));
            ::close(fds[0]);
        });
        CLQ300Doc doc;
        doc.SetWriteBehind(true);
        ASSERT_EQ(doc.OpenPrintOutFile(FdToHandle(fds[1])), 1);
        writeAll(doc);  // closes the pipe's end
        reader.join();
        EXPECT_TRUE(got == bytes);
    }
}

TEST_F(LQ300Stream, CopiesLeaveTheOutputWithTheOriginal) {
    auto a = std::make_unique<CLQ300Doc>();
    ASSERT_EQ(a->OpenPrintOutFile(m_path.c_str()), 1);
    a->SetWidth(100);
    a->dot(3, 4);
    a->textout("abc");

    // A copy takes the width, raster and buffered bytes, but no output.
    auto b = std::make_unique<CLQ300Doc>(*a);
    EXPECT_FALSE(b->IsOutputOpen());
    EXPECT_EQ(b->Width(), 100);
    // dot(3, 4) is 0x80 >> 4 = 0x08 in byte 0.
    EXPECT_EQ(b->GetMap()[3].b[0], 0x08);
    EXPECT_EQ(b->GetOutLen(), 3);
    b->ClosePrintOutFile();  // nowhere to go: dropped

    const std::string other = m_dir.file("other.prn");
    auto c = std::make_unique<CLQ300Doc>();
    ASSERT_EQ(c->OpenPrintOutFile(other.c_str()), 1);
    c->textout("zz");
    *c = *a;  // closes c's own output unflushed
    // Assignment likewise leaves c without output and drops its unflushed zz, so other stays
    // empty.
    EXPECT_FALSE(c->IsOutputOpen());
    EXPECT_EQ(c->GetOutLen(), 3);
    EXPECT_EQ(c->Width(), 100);
    EXPECT_EQ(wfdtest::ReadAll(other), "");

    // Self-assignment keeps a's output and buffer, so abc and d both arrive.
    CLQ300Doc& self = *a;
    *a = self;
    EXPECT_TRUE(a->IsOutputOpen());
    a->textout("d");
    a->ClosePrintOutFile();
    EXPECT_EQ(wfdtest::ReadAll(m_path), "abcd");
}

}  // namespace
