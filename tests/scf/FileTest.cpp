/*
 * These tests cover the platform file classes: CMemFile over a byte buffer, and CDiskFile over a
 * path or an already open descriptor. Both are driven through CFile's Read, Write, Seek and
 * GetLength. Failures surface as CFileException, which carries a cause and a message that names
 * the file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/File.h"
#include "support/TestSupport.h"

using wfdtest::TempDir;

// Reads stop at the end of the data: 4 bytes, then 2 of the 8 asked, then 0.
TEST(MemFile, ReadsShortAtTheEndAndGrowsOnWrite) {
    CMemFile f("abcdef", 6);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(f.Read(buf, 8), 2u);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(f.Read(buf, 8), 0u);

    // Seeking 2 past the 6 bytes puts the position at 8, so the write ends at 10 and leaves bytes
    // 6 and 7 zero.
    f.Seek(2, CFile::end);  // past the end: the gap is zero-filled by a write
    f.Write("XY", 2);
    EXPECT_EQ(f.GetLength(), 10u);
    EXPECT_EQ(std::string(f.GetData().begin(), f.GetData().end()), std::string("abcdef\0\0XY", 10));
}

TEST(MemFile, SeekBeforeTheStartAndUseAfterCloseThrow) {
    CMemFile f("abc", 3);
    f.Seek(1, CFile::begin);
    // The seek would reach -1, so it throws and leaves the position at 1.
    EXPECT_THROW(f.Seek(-2, CFile::current), CFileException);
    EXPECT_EQ(f.GetPosition(), 1u);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    try {
        char c;
        f.Read(&c, 1);
        FAIL() << "read on a closed file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
        // A memory file has no path, so "(memory file)" stands where a disk file's message shows
        // the path.
        EXPECT_STREQ(e.what(), "(memory file): file not open");
    }
    EXPECT_EQ(f.GetData().size(), 3u);  // the bytes stay readable
}

TEST(DiskFile, WritesReadsAndReportsTheFileOnFailure) {
    TempDir dir;
    const std::string path = dir.file("a.bin");
    {
        CDiskFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.Write("hello world", 11);
        EXPECT_EQ(f.GetLength(), 11u);
        f.Close();
    }
    CDiskFile f(path.c_str(), CFile::modeRead);
    char buf[16] = {};
    // 11 bytes minus 5 puts the position at 6, the start of "world".
    f.Seek(-5, CFile::end);
    EXPECT_EQ(f.Read(buf, 16), 5u);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_THROW(f.Write("x", 1), CFileException);  // opened for reading

    CDiskFile g;
    CFileException err(CFileException::none, 0, {});
    const std::string missing = dir.file("missing.bin");
    // Given an exception object, Open returns FALSE and fills that object instead of throwing.
    EXPECT_FALSE(g.Open(missing.c_str(), CFile::modeRead, &err));
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(std::string(err.what()), missing + ": No such file or directory");
}

TEST(DiskFile, CreateWithoutTruncateKeepsTheContent) {
    TempDir dir;
    const std::string path = dir.file("a.bin");
    wfdtest::WriteAll(path, "0123456789");
    {
        // Without truncation, only the first two bytes are overwritten.
        CDiskFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        f.Write("ab", 2);
    }
    EXPECT_EQ(wfdtest::ReadAll(path), "ab23456789");
    { CDiskFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite); }
    EXPECT_EQ(wfdtest::ReadAll(path), "");
}

TEST(DiskFile, AttachedDescriptorStaysOpenAndKeepsItsPosition) {
    TempDir dir;
    const std::string path = dir.file("a.bin");
    wfdtest::WriteAll(path, "0123456789");
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 3, SEEK_SET);
    {
        CDiskFile f(fd);
        char c;
        EXPECT_EQ(f.Read(&c, 1), 1u);
        EXPECT_EQ(c, '3');
        f.Close();
    }
    char c;
    // Close leaves an attached descriptor open. Because the descriptor's offset is shared, the
    // plain read continues at '4'.
    EXPECT_EQ(::read(fd, &c, 1), 1);  // still open, position moved on
    EXPECT_EQ(c, '4');
    ::close(fd);
}
