/*
 * Answers file-system queries with POSIX calls: stat and fstat for existence, size and
 * modification time, sync_file_range for write-back, and the /proc/self/exe link for the program's
 * folder.
 */
#include "platform/FileSys.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

bool PathExists(const char* path, std::uint64_t* size) {
    struct stat st {};
    if (!path || ::stat(path, &st) != 0) return false;
    // A negative st_size is reported as 0.
    if (size) *size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return true;
}

bool FileModTime(int fd, std::time_t& t) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    t = st.st_mtime;
    return true;
}

bool StartWriteBack(int fd) {
    // Only the dirty pages not already on their way are submitted.
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
}

std::string ModuleDirectory() {
    std::error_code ec;
    // Failure comes back in ec, not as an exception.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
}

bool LocalTime(std::time_t t, std::tm& out) {
    // Converting into a local copy leaves out untouched on failure.
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return false;
    out = tm;
    return true;
}
