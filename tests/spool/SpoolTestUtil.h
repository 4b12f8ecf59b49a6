// Helpers of the spool tests: running programs, and checks that only the
// scheduler can answer (jobs still pending, sockets left open).
#pragma once

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "platform/CupsSpooler.h"

extern char** environ;

namespace wfdtest {

// Runs args[0] (a path) with args, this process's environment and, when
// cupsServer is given, CUPS_SERVER replaced by it. Standard output and error
// go to the given files (inherited when empty). The exit code; -1 when the
// program could not run or did not exit.
inline int RunProgram(std::vector<std::string> args, const std::string& cupsServer = {},
                      const std::string& outFile = {}, const std::string& errFile = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (cupsServer.empty() || std::string(*e).rfind("CUPS_SERVER=", 0) != 0) env.push_back(*e);
    }
    if (!cupsServer.empty()) env.push_back("CUPS_SERVER=" + cupsServer);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!outFile.empty())
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!errFile.empty())
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the virtual printer `bin` on a free port with `args`, its standard
// output in `log`; sets `port` to the port it reports within 30 s (0 when it
// does not). The caller stops it (SIGTERM) and waits for it.
inline pid_t StartVPrinter(const std::string& bin, std::vector<std::string> args, const std::string& portFile,
                           const std::string& log, int& port) {
    args.insert(args.begin(), {bin, "--port", "0", "--port-file", portFile});
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(portFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port = 0;
    if (std::filesystem::exists(portFile)) {
        std::ifstream in(portFile);
        in >> port;
    }
    return pid;
}

// A loopback port that nothing listens on: connections to it are refused.
inline int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// On the scratch scheduler at `server` (fixture wfd_cups_scratch, whose state
// file CUPS_SANDBOX_STATE names): leaves exactly these raw queues, all to a
// port that refuses connections. Use it under ASSERT_NO_FATAL_FAILURE.
inline void SetScratchQueues(const std::string& server, const std::vector<std::string>& names) {
    const std::string sandbox = WFD_SOURCE_DIR "/scripts/cups-sandbox";
    std::vector<SpoolerPrinter> list;
    ASSERT_TRUE(CCupsSpooler(server).ListPrinters(list)) << CSpooler::LastError();
    for (const auto& p : list) ASSERT_EQ(RunProgram({sandbox, "remove-queue", p.key}), 0) << p.key;
    const std::string port = std::to_string(ClosedPort());
    for (const auto& n : names) ASSERT_EQ(RunProgram({sandbox, "add-queue", n, port}), 0) << n;
}

// Jobs of the scheduler at `server` not yet completed, cancelled or aborted;
// -1 when it cannot be asked.
inline int ActiveJobs(const std::string& server) {
    http_t* http =
        httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (!http) return -1;
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(n, jobs);
    httpClose(http);
    return n;
}

// Sockets this process holds open (its connections to the scheduler among them).
inline int OpenSockets() {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code lec;
        if (std::filesystem::read_symlink(e.path(), lec).string().rfind("socket:", 0) == 0) ++n;
    }
    return n;
}

}  // namespace wfdtest
