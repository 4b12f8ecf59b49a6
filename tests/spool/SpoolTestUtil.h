// Checks that only the scheduler can answer: jobs still pending and sockets
// left open by this process.
#pragma once

#include <cups/cups.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace wfdtest {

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
