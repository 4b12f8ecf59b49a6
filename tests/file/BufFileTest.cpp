/*
 * Checks CBufFile, a buffered wrapper over a file handle, against the bytes it was given and
 * against the kernel's file pointer of its descriptor. MakeFile writes a patterned file and keeps
 * the same bytes in m_content, and each test compares what ReadN returns with slices of that copy.
 * KernelPos shows how far the wrapper really read from the descriptor, which tells buffer fills
 * from direct reads. Overwrite changes the file under an open wrapper to tell buffered bytes from
 * refilled ones, and a random run checks reads and seeks against pread.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "file/BufFile.h"
#include "support/TestSupport.h"

namespace {

using wfdtest::TempDir;

// Bytes that differ from their neighbours and repeat only after 251 * 256.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    // The i / 251 term shifts the sequence by one after every 251 bytes, so a slice taken at the
    // wrong offset rarely matches: i = 250 gives 1750 & 0xFF = 214, i = 251 gives 1758 & 0xFF =
    // 222.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// Where the kernel's file pointer of the wrapper's descriptor stands: shows
// which system reads and seeks really happened.
off_t KernelPos(const CBufFile& f) {
    // An lseek by 0 from SEEK_CUR only reports the offset, so asking does not change what the
    // wrapper reads next.
    return ::lseek(HandleToFd(f.GetHandle()), 0, SEEK_CUR);
}

void Overwrite(const std::string& path, off_t at, const std::string& bytes) {
    // Opened without O_TRUNC and written with pwrite at an absolute offset, so the length and
    // every other byte stay and the wrapper's own descriptor and buffer are untouched.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

class BufFileTest : public ::testing::Test {
protected:
    std::string MakeFile(std::size_t n) {
        // Each call replaces both data.bin and m_content, so every case compares against the file
        // just written.
        m_content = Pattern(n);
        const std::string p = m_dir.file("data.bin");
        wfdtest::WriteAll(p, m_content);
        return p;
    }
    std::string ReadN(CBufFile& f, DWORD n) {
        std::string s(n, '\0');
        // The string shrinks to Read's count, so a short read near the end gives a shorter string
        // and an empty read gives "".
        s.resize(f.Read(s.data(), n));
        return s;
    }

    TempDir m_dir;
    std::string m_content;
};

TEST_F(BufFileTest, SeekTargets) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::size_t size;
        std::int64_t offset;
        int origin;
        BOOL ok;
        std::uint64_t pos;  // position afterwards (3 = unchanged start position)
    };
    // Each case first reads 3 bytes when the file is not empty, hence 3 for an unchanged position.
    // A target equal to the length is allowed, one byte beyond is refused, and kMax from the end
    // of 100 bytes is a target no int64 can hold.
    const Case cases[] = {
        {"to the length", 100, 100, 0, 1, 100},
        {"to the length + 1", 100, 101, 0, 0, 3},
        {"empty file, offset 0", 0, 0, 0, 0, 0},
        {"to 0", 100, 0, 0, 1, 0},
        {"from the end", 100, -1, 2, 1, 99},
        {"before the begin", 100, -4, 1, 0, 3},
        {"from the current position", 100, 40, 1, 1, 43},
        {"unknown origin counts as begin", 100, 7, 9, 1, 7},
        {"overflowing target", 100, kMax, 2, 0, 3},
        {"past a full buffer", 70000, 50000, 0, 1, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeFile(c.size);
        CBufFile f;
        ASSERT_TRUE(f.OpenRead(path.c_str()));
        if (c.size > 0) {
            ASSERT_EQ(ReadN(f, 3), m_content.substr(0, 3));
        }
        EXPECT_EQ(f.Seek(c.offset, c.origin) != 0, c.ok != 0);
        EXPECT_EQ(f.GetPosition(), c.pos);
        // The next byte comes from where the position says.
        EXPECT_EQ(ReadN(f, 1), m_content.substr(std::min<std::size_t>(c.pos, c.size), 1));
    }
}

TEST_F(BufFileTest, ReadAcrossBufferEndRefillsOnce) {
    const std::string path = MakeFile(70000);
    CBufFile f;
    ASSERT_TRUE(f.OpenRead(path.c_str()));
    // The first read takes 32760 bytes of a 32768-byte fill, leaving 8 unread in the buffer.
    ASSERT_EQ(ReadN(f, 32760), m_content.substr(0, 32760));
    // Change the file behind the buffer: what the next read takes from the
    // buffer is the old content, what it takes from the refill the new.
    Overwrite(path, 32760, std::string(50, '\xEE'));
    // Trace: 8 old bytes come from the buffer, then one refill from 32768 gives the other 34,
    // bytes 32768 to 32801, all inside the overwritten 32760 to 32809; 32760 + 42 = 32802.
    EXPECT_EQ(ReadN(f, 42), m_content.substr(32760, 8) + std::string(34, '\xEE'));
    EXPECT_EQ(f.GetPosition(), 32802u);
    EXPECT_EQ(KernelPos(f), 65536);  // two fills of 32768, no more
}

TEST_F(BufFileTest, ShortReadAtTheEnd) {
    struct Case {
        const char* name;
        std::size_t size;
        DWORD first;  // bytes read before the 42-byte read
    };
    // The first case has its 10 remaining bytes in the buffer, the second starts right at the
    // 32768 boundary with 10 left, and the third takes 10 from the buffer and 10 from a refill.
    // The last starts at the end, and a further read at the end must give nothing in every case.
    const Case cases[] = {
        {"10 left inside the buffer", 100, 90},
        {"10 left, buffer exhausted", 32778, 32768},
        {"20 left across a refill", 32778, 32758},
        {"nothing left", 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeFile(c.size);
        CBufFile f;
        ASSERT_TRUE(f.OpenRead(path.c_str()));
        ASSERT_EQ(ReadN(f, c.first), m_content.substr(0, c.first));
        EXPECT_EQ(ReadN(f, 42), m_content.substr(c.first));
        EXPECT_EQ(f.GetPosition(), c.size);
        EXPECT_EQ(ReadN(f, 42), "");
    }
}

TEST_F(BufFileTest, ReadLargerThanBufferGoesToTheFile) {
    const std::string path = MakeFile(100000);
    CBufFile f;
    ASSERT_TRUE(f.OpenRead(path.c_str()));
    // 40000 exceeds the 32768-byte buffer, so the kernel stands exactly where the caller's read
    // ended.
    EXPECT_EQ(ReadN(f, 40000), m_content.substr(0, 40000));
    EXPECT_EQ(KernelPos(f), 40000);  // one direct read, nothing buffered ahead
    EXPECT_EQ(f.GetPosition(), 40000u);
    // The next small read fills the buffer from 40000, moving the kernel 32768 further.
    EXPECT_EQ(ReadN(f, 10), m_content.substr(40000, 10));
    EXPECT_EQ(KernelPos(f), 40000 + 32768);

    // With unread bytes in the buffer the direct read starts at the read
    // position, not at the handle's file pointer beyond them.
    ASSERT_TRUE(f.SeekToBegin());
    // Now the read position is 10 while the handle's pointer is 32768, so 40000 bytes must come
    // from 10 and end at 40010.
    ASSERT_EQ(ReadN(f, 10), m_content.substr(0, 10));
    EXPECT_EQ(ReadN(f, 40000), m_content.substr(10, 40000));
    EXPECT_EQ(f.GetPosition(), 40010u);
}

TEST_F(BufFileTest, WriteNeedsAnOpenFileBytesAndABuffer) {
    const std::string path = MakeFile(16);
    const char bytes[] = "abcdef";
    CBufFile closed;
    EXPECT_EQ(closed.Write(bytes, 6), 0u);

    // A read-only handle refuses every real write: a zero-byte Write that
    // made a system call would leave that error behind.
    CBufFile ro;
    ASSERT_TRUE(ro.OpenRead(path.c_str()));
    SetLastError(0);
    EXPECT_EQ(ro.Write(bytes, 0), 0u);
    EXPECT_EQ(GetLastError(), 0u);
    // The one-byte write reaches the read-only descriptor, whose refusal, EBADF, becomes the last
    // error.
    EXPECT_EQ(ro.Write(bytes, 1), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EBADF));

    CBufFile w;
    ASSERT_TRUE(w.OpenWrite(path.c_str()));  // truncates
    // A null source with a nonzero length writes nothing, which the count of 6 + 2 = 8 below
    // confirms.
    EXPECT_EQ(w.Write(nullptr, 6), 0u);
    EXPECT_EQ(w.Write(bytes, 6), 6u);
    EXPECT_EQ(w.Write(bytes, 2), 2u);
    EXPECT_EQ(w.GetPosition(), 8u);
    EXPECT_EQ(w.GetLength(), 8u);
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(wfdtest::ReadAll(path), "abcdefab");
}

TEST_F(BufFileTest, OpenAndCloseStates) {
    const std::string path = MakeFile(300);
    CBufFile f;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.SeekToBegin(), 0);
    EXPECT_EQ(ReadN(f, 4), "");

    // A failed open, of a missing name or of a directory, leaves the wrapper closed.
    EXPECT_EQ(f.OpenRead(m_dir.file("missing.bin").c_str()), 0);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.OpenRead(m_dir.path().c_str()), 0);  // a directory is not a file
    EXPECT_FALSE(f.IsOpen());

    ASSERT_EQ(f.OpenRead(path.c_str()), 1);
    EXPECT_EQ(f.GetLength(), 300u);
    ASSERT_EQ(ReadN(f, 5), m_content.substr(0, 5));
    EXPECT_EQ(f.Close(), 0);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.GetPosition(), 0u);

    // Reopened without a new buffer: nothing of the old file is served again.
    const std::string other = m_dir.file("other.bin");
    wfdtest::WriteAll(other, "XYZ");
    // The 5-byte read above left data.bin's bytes in the buffer; getting "XYZ" shows they were
    // dropped.
    ASSERT_TRUE(f.Open(other.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_EQ(ReadN(f, 3), "XYZ");
}

TEST_F(BufFileTest, AttachTakesOverTheHandle) {
    const std::string path = MakeFile(300);
    CBufFile f;
    // An invalid handle is accepted, returning 1, yet the wrapper stays closed with length 0.
    EXPECT_EQ(f.Attach(INVALID_HANDLE_VALUE, 0), 1);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetLength(), 0u);

    struct Case {
        const char* name;
        std::int64_t offset;
        std::uint64_t pos;
    };
    // The position comes only from the offset argument: a negative one and one past the 300-byte
    // end both give the begin, and the descriptor's own pointer of 100 is ignored.
    const Case cases[] = {
        {"offset 5", 5, 5}, {"negative offset: the begin", -1, 0}, {"past the end", 999, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);  // wherever the caller left it
        {
            // The wrapper owns the attached descriptor, and its destructor at the end of this
            // block closes it.
            CBufFile a;
            EXPECT_EQ(a.Attach(FdToHandle(fd), c.offset), 1);
            EXPECT_TRUE(a.IsOpen());
            EXPECT_EQ(a.GetPosition(), c.pos);
            EXPECT_EQ(ReadN(a, 2), m_content.substr(c.pos, 2));
        }
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed by the wrapper
    }
}

TEST_F(BufFileTest, BufferSizes) {
    const std::string path = MakeFile(1000);
    CBufFile f;
    ASSERT_TRUE(f.Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    // Size 0 sends each read to the file, so 3 bytes move the kernel by exactly 3.
    EXPECT_EQ(f.SetBufferSize(0), 1);  // unbuffered
    EXPECT_EQ(ReadN(f, 3), m_content.substr(0, 3));
    EXPECT_EQ(KernelPos(f), 3);
    // With 16 bytes the next 3-byte read fills the whole buffer: kernel 3 + 16 = 19.
    EXPECT_EQ(f.SetBufferSize(16), 1);
    EXPECT_EQ(ReadN(f, 3), m_content.substr(3, 3));
    EXPECT_EQ(KernelPos(f), 3 + 16);
    EXPECT_EQ(f.SetBufferSize(-5), 1);
    EXPECT_EQ(ReadN(f, 20), m_content.substr(19, 20));
}

TEST_F(BufFileTest, SeekBeyondFourGiB) {
    const std::string path = m_dir.file("big.bin");
    const std::uint64_t size = (7ull << 30) + 100;  // sparse: takes no disk space
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    const std::uint64_t at = (4ull << 30) + 0x7FFFFFFFull + 3;  // needs several steps
    // The marker sits at 0x180000002, inside the 7 GiB length, so reading it back proves the seek
    // landed there.
    ASSERT_EQ(::pwrite(fd, "WFD!", 4, static_cast<off_t>(at)), 4);
    ::close(fd);

    CBufFile f;
    ASSERT_TRUE(f.OpenRead(path.c_str()));
    EXPECT_EQ(f.GetLength(), size);
    ASSERT_TRUE(f.Seek(static_cast<std::int64_t>(at), 0));
    EXPECT_EQ(f.GetPosition(), at);
    EXPECT_EQ(ReadN(f, 4), "WFD!");
    // -104 from the end of 7 GiB + 100 lands at 7 GiB - 4, and the kernel pointer already stands
    // there after this seek.
    ASSERT_TRUE(f.Seek(-104, 2));
    EXPECT_EQ(f.GetPosition(), size - 104);
    EXPECT_EQ(static_cast<std::uint64_t>(KernelPos(f)), size - 104);
    ASSERT_TRUE(f.SeekToEnd());
    EXPECT_EQ(f.GetPosition(), size);
}

// Buffered reads and seeks against plain reads of the same bytes, with buffer
// sizes that put the buffer boundaries everywhere.
TEST_F(BufFileTest, RandomReadsAndSeeksMatchPlainReads) {
    const std::size_t size = 200003;
    const std::string path = MakeFile(size);
    const int plain = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    for (int bufSize : {CBufFile::kReadBufferSize, 0, 1, 7, 4096}) {
        SCOPED_TRACE("buffer " + std::to_string(bufSize));
        // Seeding from the buffer size makes each run repeat exactly.
        std::mt19937 rng(static_cast<unsigned>(bufSize) + 1);
        CBufFile f;
        ASSERT_TRUE(f.OpenRead(path.c_str()));
        ASSERT_EQ(f.SetBufferSize(bufSize), 1);
        std::int64_t pos = 0;  // the model
        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            // Values 0 to 4 read, 5 and 6 seek, 7 seeks to the begin or the end.
            const unsigned op = rng() % 8;
            if (op < 5) {
                // Mostly small records, sometimes blocks larger than the buffer.
                const DWORD n = (rng() % 10 == 0) ? rng() % 70000 : rng() % 600;
                std::string want(n, '\0');
                // pread on a separate descriptor gives the expected bytes without moving any
                // pointer, short at the end of the file.
                const ssize_t got = ::pread(plain, want.data(), n, pos);
                ASSERT_GE(got, 0);
                want.resize(static_cast<std::size_t>(got));
                ASSERT_EQ(ReadN(f, n), want);
                pos += got;
            } else if (op < 7) {
                const int origin = static_cast<int>(rng() % 3);
                // For origin 0 offsets run from -100 to size + 99, for origins 1 and 2 from
                // -100101 to 100101, since size / 2 is 100001, so targets fall on both sides of 0
                // and of the length.
                const std::int64_t offset =
                    static_cast<std::int64_t>(rng() % (size + 200)) - (origin == 0 ? 100 : size / 2 + 100);
                const std::int64_t base = origin == 0   ? 0
                                          : origin == 1 ? pos
                                                        : static_cast<std::int64_t>(size);
                const std::int64_t target = base + offset;
                // The valid range includes the length itself, as in SeekTargets, and a refused
                // seek leaves the model unchanged.
                const bool ok = target >= 0 && target <= static_cast<std::int64_t>(size);
                ASSERT_EQ(f.Seek(offset, origin) != 0, ok);
                if (ok) pos = target;
            } else if (rng() % 2 == 0) {
                ASSERT_TRUE(f.SeekToBegin());
                pos = 0;
            } else {
                ASSERT_TRUE(f.SeekToEnd());
                pos = static_cast<std::int64_t>(size);
            }
            ASSERT_EQ(f.GetPosition(), static_cast<std::uint64_t>(pos));
        }
    }
    ::close(plain);
}

}  // namespace
