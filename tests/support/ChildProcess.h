// A helper program run as a child process with pipes on its standard input
// and output, for tests that need a second process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace wfdtest {

class ChildProcess {
public:
    // Starts `program` with `args` (argv[1]...) and the test's environment.
    // A start failure fails the current test; running() is then false.
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    // Closes its input and waits for it to end.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return m_pid > 0; }
    // One line of its output without the newline; empty at end of output.
    std::string ReadLine();
    // Closes its input (the helper's cue to end) and returns its exit status,
    // -1 when it did not exit normally.
    int Finish();

private:
    pid_t m_pid = -1;
    int m_in = -1;   // our end of its standard input
    int m_out = -1;  // our end of its standard output
};

}  // namespace wfdtest
