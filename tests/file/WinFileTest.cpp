// The POSIX stand-ins for the file calls that CBufFile and the print job use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/WinFile.h"
#include "support/TestSupport.h"

namespace {

using wfdtest::TempDir;

// Each case gets a fresh folder, so no file carries over between cases; failures come back as
// errno values through GetLastError.
TEST(WinFile, CreationDispositions) {
    struct Case {
        const char* name;
        bool exists;
        DWORD access;
        DWORD disposition;
        bool opens;
        DWORD error;        // last error when it does not open
        const char* after;  // file content afterwards; null: no file
    };
    const Case cases[] = {
        {"open existing", true, GENERIC_READ, OPEN_EXISTING, true, 0, "old"},
        {"open existing, missing", false, GENERIC_READ, OPEN_EXISTING, false, ENOENT, nullptr},
        {"create always truncates", true, GENERIC_WRITE, CREATE_ALWAYS, true, 0, ""},
        {"create always creates", false, GENERIC_WRITE, CREATE_ALWAYS, true, 0, ""},
        {"create new, existing", true, GENERIC_WRITE, CREATE_NEW, false, EEXIST, "old"},
        {"create new", false, GENERIC_WRITE, CREATE_NEW, true, 0, ""},
        {"open always keeps", true, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true, 0, "old"},
        {"truncate existing", true, GENERIC_WRITE, TRUNCATE_EXISTING, true, 0, ""},
        {"truncate needs write access", true, GENERIC_READ, TRUNCATE_EXISTING, false, EINVAL, "old"},
        {"unknown disposition", true, GENERIC_READ, 9, false, EINVAL, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("f.bin");
        if (c.exists) wfdtest::WriteAll(path, "old");
        SetLastError(0);
        HANDLE h = CreateFileA(path.c_str(), c.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The content check below holds for failed opens too: a refused CREATE_NEW or
        // TRUNCATE_EXISTING leaves "old" untouched.
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        } else {
            EXPECT_EQ(GetLastError(), c.error);
        }
        if (c.after == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            EXPECT_EQ(wfdtest::ReadAll(path), c.after);
        }
    }
}

TEST(WinFile, FilePointerHalves) {
    TempDir dir;
    const std::string path = dir.file("f.bin");
    wfdtest::WriteAll(path, std::string(10, 'x'));
    // One handle serves all cases in order, so FILE_CURRENT cases start where the previous case
    // left the pointer.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    struct Case {
        const char* name;
        LONG low;
        bool withHigh;
        LONG high;
        DWORD method;
        DWORD result;
        LONG highOut;
    };
    // Traced: begin gives 4; -3 from there gives 1; -2 from the end gives 8; -20 from 8 fails; low
    // -16 with a high of 0 is 0xFFFFFFF0; 0x20 more is 0x100000010, which needs a high half; low 5
    // with high 1 is 4 GiB + 5.
    const Case cases[] = {
        {"begin", 4, false, 0, FILE_BEGIN, 4, 0},
        {"current, back", -3, false, 0, FILE_CURRENT, 1, 0},
        {"end", -2, false, 0, FILE_END, 8, 0},
        {"before the begin", -20, false, 0, FILE_CURRENT, INVALID_SET_FILE_POINTER, 0},
        {"just below 4 GiB", -16, true, 0, FILE_BEGIN, 0xFFFFFFF0u, 0},
        {"past 4 GiB without a high half", 0x20, false, 0, FILE_CURRENT, INVALID_SET_FILE_POINTER, 0},
        {"past 4 GiB with a high half", 5, true, 1, FILE_BEGIN, 5, 1},
        {"a low half of all ones", -1, true, 0, FILE_BEGIN, 0xFFFFFFFFu, 0},
        {"unknown method", 0, false, 0, 7, INVALID_SET_FILE_POINTER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LONG high = c.high;
        // A preset error of 1234 shows that a successful call clears the last error itself.
        SetLastError(1234);
        EXPECT_EQ(SetFilePointer(h, c.low, c.withHigh ? &high : nullptr, c.method), c.result);
        // 0xFFFFFFFF is both the failure value and a real low half; with a high pointer only the
        // last error tells them apart, so those cases must leave it NO_ERROR.
        const bool failed = c.result == INVALID_SET_FILE_POINTER && !c.withHigh;
        EXPECT_EQ(GetLastError() != NO_ERROR, failed);
        if (c.withHigh) {
            EXPECT_EQ(high, c.highOut);
        }
    }
    // sizeHigh starts at 7 to show GetFileSize writes the high half; seeking past 4 GiB did not
    // lengthen the 10-byte file.
    DWORD sizeHigh = 7;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 10u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_TRUE(CloseHandle(h));
    // A second close of the same handle fails, as do closes of INVALID_HANDLE_VALUE and null.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(WinFile, AttributesAndDelete) {
    TempDir dir;
    const std::string path = dir.file("f.prn");
    wfdtest::WriteAll(path, "x");
    auto ownerWrite = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return (st.st_mode & S_IWUSR) != 0;
    };
    // The read-only attribute maps to the owner's write bit, which NORMAL sets again.
    EXPECT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(ownerWrite());
    EXPECT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(ownerWrite());
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));

    SetLastError(0);
    // Deleting a missing file fails with ENOENT, and setting attributes on it fails as well.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    EXPECT_FALSE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(DeleteFileA(dir.path().c_str()));  // never a directory
    EXPECT_TRUE(std::filesystem::exists(dir.path()));
}

}  // namespace
