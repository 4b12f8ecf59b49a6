// Helpers shared by the test suites.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace wfdtest {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // path() / name, as a string.
    std::string file(std::string_view name) const;

private:
    std::filesystem::path m_path;
};

// Whole-file helpers; they fail the current test on an I/O error.
std::string ReadAll(const std::filesystem::path& p);
void WriteAll(const std::filesystem::path& p, std::string_view bytes);

// Polls `done` until it holds, at most 20 s; returns its last value.
bool WaitUntil(const std::function<bool()>& done);

// Whether `p` names anything (a dangling link too).
bool Exists(const std::filesystem::path& p);

// Bytes as "1B 40 00" for readable byte-exact comparisons.
std::string Hex(std::string_view bytes);

// A command line run through the shell, its standard output and error caught
// together; status is the exit code, -1 when it did not exit normally.
struct ShellRun {
    int status;
    std::string out;
};
ShellRun RunShell(const std::string& commandLine);

}  // namespace wfdtest
