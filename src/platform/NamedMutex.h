// System-wide named mutex, good across threads and processes of one user.
//
// Each name maps to one lock file in a private per-user directory; the file is
// named by a hash of the name, so any name (separators, GBK bytes, any length)
// is accepted and no path is ever built from it. A holder keeps a shared flock
// on its own descriptor for as long as the object lives.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Export.h"
#include "platform/WinTypes.h"

class WFDPRINT_API CNamedMutex {
public:
    // Opens (creating if needed) the mutex called `name` and holds it.
    // `alreadyExisted` tells whether another holder existed at that moment,
    // in this process or any other. Returns null when the lock file cannot be
    // opened; `alreadyExisted` is then false.
    static std::unique_ptr<CNamedMutex> Create(std::string_view name, bool& alreadyExisted);

    ~CNamedMutex();  // releases the hold
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Directory holding the lock files (created 0700 on first use).
    static std::string LockDirectory();

private:
    explicit CNamedMutex(int fd) : m_fd(fd) {}
    int m_fd;
};
