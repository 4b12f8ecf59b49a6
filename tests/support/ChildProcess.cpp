/*
 * Runs a helper under posix_spawn with two pipes: the child's standard input and output are the
 * far ends, and the object keeps the near ends. ReadLine reads the child's output one byte at a
 * time up to a newline. Finish closes the input so the child sees end of file, then reaps it. The
 * destructor calls Finish before closing the output end.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace wfdtest {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    // O_CLOEXEC keeps every pipe end out of the child except the two dup2'd onto 0 and 1, so the
    // child holds no write end of its own input and does see end of file when m_in closes.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        ADD_FAILURE() << "pipe failed";
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&m_pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    if (rc != 0) {
        m_pid = -1;
        ADD_FAILURE() << "cannot start " << program << ": " << rc;
    }
}

ChildProcess::~ChildProcess() {
    Finish();
    if (m_out >= 0) ::close(m_out);
}

std::string ChildProcess::ReadLine() {
    std::string line;
    char c;
    while (m_out >= 0) {
        ssize_t n = ::read(m_out, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

int ChildProcess::Finish() {
    if (m_in >= 0) {
        ::close(m_in);
        m_in = -1;
    }
    if (m_pid <= 0) return -1;
    int status = 0;
    // EINTR retries the wait; without them a signal could leave the child unreaped and the status
    // unread.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace wfdtest
