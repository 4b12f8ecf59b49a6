#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Two independent 64-bit FNV-1a hashes: 128 bits make a collision between two
// recording names (which would read as "already printing") negligible.
std::string HashName(std::string_view name) {
    std::uint64_t h1 = 0xcbf29ce484222325ull;
    std::uint64_t h2 = 0x84222325cbf29ce4ull;
    for (unsigned char c : name) {
        h1 = (h1 ^ c) * 0x100000001b3ull;
        h2 = (h2 ^ static_cast<unsigned char>(c + 0x5b)) * 0x100000001b3ull;
    }
    h2 ^= name.size();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(h1),
                  static_cast<unsigned long long>(h2));
    return buf;
}

int LockRetryEintr(int fd, int op) {
    int rc;
    do rc = ::flock(fd, op);
    while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::string CNamedMutex::LockDirectory() {
    std::string dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
        dir = std::string(run) + "/wfdprint-mutex";
    } else {
        dir = "/tmp/wfdprint-mutex-" + std::to_string(::getuid());
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Refuse a directory we do not own or that others may write: a stranger
    // could otherwise hold our names and block printing.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0) {
        return {};
    }
    return dir;
}

std::unique_ptr<CNamedMutex> CNamedMutex::Create(std::string_view name, bool& alreadyExisted) {
    alreadyExisted = false;
    std::string dir = LockDirectory();
    if (dir.empty()) return nullptr;
    std::string path = dir + "/" + HashName(name) + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;

    // An exclusive lock is granted only when nobody holds the name.
    if (LockRetryEintr(fd, LOCK_EX | LOCK_NB) != 0) {
        alreadyExisted = (errno == EWOULDBLOCK);
    }
    // Hold it shared from now on, so that other holders can join.
    if (LockRetryEintr(fd, LOCK_SH) != 0) {
        ::close(fd);
        alreadyExisted = false;
        return nullptr;
    }
    return std::unique_ptr<CNamedMutex>(new CNamedMutex(fd));
}

CNamedMutex::~CNamedMutex() {
    if (m_fd >= 0) ::close(m_fd);  // closing the descriptor drops the flock
}
