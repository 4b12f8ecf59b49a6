// The wfdprint tool run as a program by the command tests: in a folder of
// the test, as the test's user or as an unprivileged one, with its standard
// output caught in a file or held in a full pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace clitest {

struct ToolRun {
    int code = -1;   // exit code; -1 when it did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string out, err;
};

// Whether the tests run as root: checks of permissions then run the tool as
// "nobody", since root writes everywhere.
bool IsRoot();

// Runs `wfdprint ARGS...` in `cwd` (standard input /dev/null), as nobody when
// `unprivileged` and the tests run as root, with `env` ("NAME=VALUE") added.
ToolRun RunTool(const std::string& cwd, const std::vector<std::string>& args, bool unprivileged = false,
                const std::vector<std::string>& env = {});

// A tool run whose standard output is a pipe filled to the brim before it
// starts: the tool blocks at its first line of output until Release() reads
// the pipe, which lets a test act at a known moment of a job.
class HeldTool {
public:
    HeldTool(const std::string& cwd, const std::vector<std::string>& args);
    ~HeldTool();
    HeldTool(const HeldTool&) = delete;
    HeldTool& operator=(const HeldTool&) = delete;

    pid_t pid() const { return m_pid; }
    // Drains the pipe until the tool ends; its result (out holds what it
    // printed after the filling).
    ToolRun Release();

private:
    pid_t m_pid = -1;
    int m_read = -1;
    std::string m_errFile;
    std::size_t m_fill = 0;
};

// Entries of folder `dir` (names), sorted, without "." and "..".
std::vector<std::string> Listing(const std::string& dir);

}  // namespace clitest
