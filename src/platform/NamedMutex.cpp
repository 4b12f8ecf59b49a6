#include "platform/NamedMutex.h"

#include <fcntl.h>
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

// Open-file-description locks: owned by the descriptor like flock (so two
// holders in one process exclude each other), but a change between shared and
// exclusive is atomic, which flock does not promise. Without that, a holder
// would vanish for an instant while it converts and a concurrent check could
// miss it.
int SetLock(int fd, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;  // l_start = l_len = 0: the whole file
    int rc;
    do rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    while (rc != 0 && errno == EINTR);
    return rc;
}

bool SameFile(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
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
    // The last holder removes the file (see the destructor); a file found
    // removed or replaced after locking is opened afresh.
    for (;;) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return nullptr;
        // An exclusive lock is granted only when nobody holds the name.
        bool existed = SetLock(fd, F_WRLCK, false) != 0 && (errno == EAGAIN || errno == EACCES);
        // Hold it shared from now on, so that other holders can join. This
        // waits only for a checker that holds the name exclusively for an
        // instant.
        if (SetLock(fd, F_RDLCK, true) != 0) {
            ::close(fd);
            return nullptr;
        }
        if (SameFile(fd, path)) {
            alreadyExisted = existed;
            return std::unique_ptr<CNamedMutex>(new CNamedMutex(fd, std::move(path)));
        }
        ::close(fd);
    }
}

CNamedMutex::~CNamedMutex() {
    // The last holder may turn its hold exclusive and then remove the file,
    // so lock files do not pile up; nobody can join an unlinked file unseen.
    if (SetLock(m_fd, F_WRLCK, false) == 0) ::unlink(m_path.c_str());
    ::close(m_fd);  // closing the descriptor drops the lock
}
