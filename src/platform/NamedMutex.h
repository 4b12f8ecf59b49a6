// System-wide named mutex, good across threads and processes of one user.
//
// Each name maps to one lock file in a private per-user directory; the file is
// named by a hash of the name, so any name (separators, GBK bytes, any length)
// is accepted and no path is ever built from it. A holder keeps a shared lock
// on its own descriptor for as long as the object lives; the last holder to
// go removes the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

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
    CNamedMutex(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    std::string m_path;
};
