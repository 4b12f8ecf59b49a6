/*
 * Implements the shared test helpers on POSIX calls: mkdtemp for scratch directories, binary
 * streams for whole-file I/O, lstat for existence and popen for shell commands. I/O failures are
 * reported with ADD_FAILURE, so the test goes on while the helper returns an empty or partial
 * result.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace wfdtest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wfdtest-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are added first so that a test which made the directory unreadable or
    // unwritable cannot stop remove_all; errors are ignored through ec.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::file(std::string_view name) const {
    return (m_path / name).string();
}

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << p;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << p;
}

std::string Hex(std::string_view bytes) {
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        // The first byte gets no leading space, so bytes 0x1B 0x40 give "1B 40"; b fits a space,
        // two hex digits and the terminator.
        std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", c);
        s += b;
    }
    return s;
}

bool WaitUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A condition that holds at the first call returns at once; otherwise done is polled about
    // once a millisecond until the 20 s deadline passes.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool Exists(const std::filesystem::path& p) {
    struct stat st {};
    // lstat does not follow symbolic links, which is why a dangling link counts as existing.
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace wfdtest

wfdtest::ShellRun wfdtest::RunShell(const std::string& commandLine) {
    ShellRun r{-1, {}};
    // Appending 2>&1 sends standard error into the same pipe, so out holds both streams together.
    std::FILE* p = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    // A command ended by a signal gives -1, as does a popen failure above.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
