/*
 * Tests the named mutex. Create reports through existed whether another holder already had the
 * name, and the name stays held until its last holder is released. Any name, whatever it contains,
 * maps to one hashed lock file in the lock directory, and the last holder removes that file. A
 * helper program holds a name from a child process, so the check runs in both directions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "platform/NamedMutex.h"
#include "support/ChildProcess.h"
#include "support/RuntimeDir.h"

namespace {

// Gives these tests a runtime directory of their own, so the lock directory holds only the files
// they create.
const auto* const kRuntimeDir = ::testing::AddGlobalTestEnvironment(new wfdtest::PrivateRuntimeDir);

// Files in the lock directory; each must be a hash, never a name.
std::vector<std::string> LockFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(CNamedMutex::LockDirectory()))
        names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(NamedMutex, SecondHolderSeesTheFirstUntilItIsReleased) {
    bool existed = true;
    auto first = CNamedMutex::Create("/data/rec/a.wfd", existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);

    auto second = CNamedMutex::Create("/data/rec/a.wfd", existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);

    auto other = CNamedMutex::Create("/data/rec/b.wfd", existed);
    ASSERT_TRUE(other);
    EXPECT_FALSE(existed);

    // Releasing the first holder does not free the name while the second still holds it. Only once
    // second and third are both gone does a new Create find it free.
    first.reset();
    auto third = CNamedMutex::Create("/data/rec/a.wfd", existed);
    EXPECT_TRUE(existed);  // the second still holds it
    second.reset();
    third.reset();
    auto again = CNamedMutex::Create("/data/rec/a.wfd", existed);
    EXPECT_FALSE(existed);
}

TEST(NamedMutex, AcceptsAnyNameWithoutMakingAPathOfIt) {
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"separators", "/tmp/../etc/x/y.wfd"},
        {"parent", "../../escape"},
        {"300 characters", std::string(300, 'n')},
        {"GBK bytes", "\xB9\xCA\xD5\xCF\xC2\xBC\xB2\xA8.wfd"},
        {"empty", ""},
        {"newline", "a\nb"},
    };
    // Thirty-two lowercase hex digits followed by .lock; nothing of the name itself may show.
    const std::regex hashed("[0-9a-f]{32}\\.lock");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool existed = true;
        auto m = CNamedMutex::Create(c.value, existed);
        ASSERT_TRUE(m);
        EXPECT_FALSE(existed);
        bool again = false;
        auto m2 = CNamedMutex::Create(c.value, again);
        EXPECT_TRUE(again);
        // One file while m and m2 both live shows the two holders share one lock file. It also
        // shows the previous case's file went away when its holders left scope.
        auto files = LockFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(std::regex_match(files[0], hashed)) << files[0];
    }
    const auto dir = std::filesystem::path(CNamedMutex::LockDirectory());
    // The "parent" case must not have created anything two levels above the lock directory.
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path().parent_path() / "escape"));
}

TEST(NamedMutex, LastHolderLeavesNoLockFileBehind) {
    bool existed = false;
    {
        auto a = CNamedMutex::Create("x.wfd", existed);
        auto b = CNamedMutex::Create("x.wfd", existed);
        a.reset();
        // One holder left is enough to keep the file.
        EXPECT_EQ(LockFiles().size(), 1u);  // b still holds it
    }
    EXPECT_TRUE(LockFiles().empty());
}

TEST(NamedMutex, WorksAcrossProcesses) {
    const std::string name = "/data/rec/\xB9\xCA\xD5\xCF.wfd";
    bool existed = false;
    {
        wfdtest::ChildProcess child(WFD_MUTEX_HOLDER, {name});
        // The child prints "held 0" only once it holds the mutex, so our Create runs while the
        // child's hold is certain.
        ASSERT_EQ(child.ReadLine(), "held 0");
        auto m = CNamedMutex::Create(name, existed);
        EXPECT_TRUE(existed);
        m.reset();
        // The child exits with 0 only if it got the mutex.
        EXPECT_EQ(child.Finish(), 0);
    }
    // With the child gone, the name is free again.
    auto m = CNamedMutex::Create(name, existed);
    EXPECT_FALSE(existed);

    // And the other way round: the child sees our hold.
    wfdtest::ChildProcess child(WFD_MUTEX_HOLDER, {name});
    EXPECT_EQ(child.ReadLine(), "held 1");
}
