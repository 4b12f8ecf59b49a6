/*
 * Implements the Windows-style file calls on POSIX descriptors: a handle is a descriptor wrapped
 * by FdToHandle, and every failure goes through Fail into a per-thread last error. CreateFileA
 * maps access rights and dispositions onto open flags. ReadFile and WriteFile loop over short
 * transfers and EINTR in bounded chunks. SetFilePointer and GetFileSize split 64-bit positions
 * into 32-bit halves and clear the last error on success. The other calls cover attributes,
 * deletion, private temporary folders, memory files and duplicated handles.
 */
#include "platform/WinFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// thread_local, so each thread reads back only its own failures.
thread_local DWORD t_lastError = 0;

void Fail(int err) {
    // An errno of 0 is stored as EIO, so a failure never leaves the last error at NO_ERROR.
    t_lastError = static_cast<DWORD>(err != 0 ? err : EIO);
}

// Largest single read/write Linux performs in one call.
constexpr std::size_t kMaxChunk = 0x7FFFF000;

}  // namespace

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD err) {
    t_lastError = err;
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD /*shareMode*/, void* /*security*/, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
    // A null or empty name fails as not found before any system call is made.
    if (name == nullptr || name[0] == '\0') {
        Fail(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    const bool rd = (access & GENERIC_READ) != 0;
    const bool wr = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC;
    if (rd && wr) {
        flags |= O_RDWR;
    } else if (wr) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;  // no access bits: a handle for queries, read-only here
    }
    // CREATE_NEW fails on an existing file (O_EXCL), CREATE_ALWAYS empties it, and OPEN_ALWAYS
    // creates it only when it is absent.
    switch (disposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            // Truncation is refused with EINVAL unless write access was asked for.
            if (!wr) {
                Fail(EINVAL);
                return INVALID_HANDLE_VALUE;
            }
            flags |= O_TRUNC;
            break;
        default:
            Fail(EINVAL);
            return INVALID_HANDLE_VALUE;
    }
    // The mode only matters when open creates the file, and the umask still applies to it.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    int fd;
    // Retried while a signal interrupts the call.
    do {
        fd = ::open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // A directory can be opened read-only, so it is closed again and reported as EISDIR. When
    // fstat itself fails, the descriptor is kept and returned.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        Fail(EISDIR);
        return INVALID_HANDLE_VALUE;
    }
    return FdToHandle(fd);
}

BOOL ReadFile(HANDLE h, void* buf, DWORD n, DWORD* read, void* overlapped) {
    // Zeroed first, so the count is 0 after any failure.
    if (read != nullptr) *read = 0;
    const int fd = HandleToFd(h);
    // Overlapped reads are not supported; a null buffer is accepted only for a count of 0.
    if (fd < 0 || overlapped != nullptr || (buf == nullptr && n > 0)) {
        Fail(fd < 0 ? EBADF : EINVAL);
        return FALSE;
    }
    auto* p = static_cast<char*>(buf);
    DWORD done = 0;
    // One read may return fewer bytes than asked for, and each call is capped at kMaxChunk: a
    // count of 0xFFFFFFFF takes three calls (0x7FFFF000, 0x7FFFF000, 0x1FFF).
    while (done < n) {
        std::size_t want = n - done;
        if (want > kMaxChunk) want = kMaxChunk;
        const ssize_t r = ::read(fd, p + done, want);
        if (r < 0) {
            if (errno == EINTR) continue;
            // Unlike WriteFile, an error after some bytes does not set the last error.
            if (done == 0) {
                Fail(errno);
                return FALSE;
            }
            break;  // deliver what arrived; the error shows again on the next call
        }
        if (r == 0) break;  // end of file
        done += static_cast<DWORD>(r);
    }
    if (read != nullptr) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE h, const void* buf, DWORD n, DWORD* written, void* overlapped) {
    if (written != nullptr) *written = 0;
    const int fd = HandleToFd(h);
    if (fd < 0 || overlapped != nullptr || (buf == nullptr && n > 0)) {
        Fail(fd < 0 ? EBADF : EINVAL);
        return FALSE;
    }
    const auto* p = static_cast<const char*>(buf);
    DWORD done = 0;
    while (done < n) {
        std::size_t want = n - done;
        if (want > kMaxChunk) want = kMaxChunk;
        const ssize_t r = ::write(fd, p + done, want);
        if (r < 0) {
            if (errno == EINTR) continue;
            // The error is recorded even when the partial count is returned with TRUE.
            Fail(errno);
            if (done == 0) return FALSE;
            break;
        }
        // A write that moves no bytes is taken as a full disk, so the loop cannot spin on it.
        if (r == 0) {
            Fail(ENOSPC);
            if (done == 0) return FALSE;
            break;
        }
        done += static_cast<DWORD>(r);
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distLow, LONG* distHigh, DWORD method) {
    const int fd = HandleToFd(h);
    if (fd < 0) {
        Fail(EBADF);
        return INVALID_SET_FILE_POINTER;
    }
    // With distHigh null, distLow is sign-extended as a signed 32-bit distance.
    std::int64_t dist = distLow;
    if (distHigh != nullptr) {
        // The halves are joined as unsigned and read back as signed: a high half of 1 and a low
        // half of 0 give 0x100000000, i.e. 4 GiB.
        const auto hi = static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distHigh)) << 32;
        dist = static_cast<std::int64_t>(hi | static_cast<std::uint32_t>(distLow));
    }
    int whence;
    switch (method) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            Fail(EINVAL);
            return INVALID_SET_FILE_POINTER;
    }
    if (distHigh == nullptr) {
        // The low half alone must be able to report the result: find it first.
        const off_t base = whence == SEEK_SET ? 0 : ::lseek(fd, 0, whence);
        if (base < 0) {
            Fail(errno);
            return INVALID_SET_FILE_POINTER;
        }
        const std::int64_t target = static_cast<std::int64_t>(base) + dist;
        // The bound also excludes 0xFFFFFFFF, the value of INVALID_SET_FILE_POINTER: from
        // 0xFFFFFF00, a distance of 0x100 gives 0x100000000 and fails with EINVAL.
        if (target < 0 || target > 0xFFFFFFFELL) {
            Fail(EINVAL);
            return INVALID_SET_FILE_POINTER;
        }
        // The checked target becomes an absolute seek, so the final lseek lands exactly on it.
        dist = target;
        whence = SEEK_SET;
    }
    const off_t pos = ::lseek(fd, static_cast<off_t>(dist), whence);
    if (pos < 0) {
        Fail(errno);
        return INVALID_SET_FILE_POINTER;
    }
    const auto upos = static_cast<std::uint64_t>(pos);
    if (distHigh != nullptr) *distHigh = static_cast<LONG>(static_cast<std::uint32_t>(upos >> 32));
    // Cleared so that a low half of 0xFFFFFFFF returned with a high half reads as success.
    t_lastError = NO_ERROR;
    return static_cast<DWORD>(upos & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE h, DWORD* high) {
    const int fd = HandleToFd(h);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        Fail(fd < 0 ? EBADF : errno);
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (high != nullptr) *high = static_cast<DWORD>(size >> 32);
    // Cleared for the same reason as in SetFilePointer: a size whose low half is 0xFFFFFFFF is
    // valid.
    t_lastError = NO_ERROR;
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL CloseHandle(HANDLE h) {
    const int fd = HandleToFd(h);
    if (fd < 0) {
        Fail(EBADF);
        return FALSE;
    }
    // The descriptor is released even when close reports an error (Linux),
    // so it is never closed twice.
    if (::close(fd) != 0 && errno != EINTR) {
        Fail(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL SetFileAttributesA(const char* name, DWORD attributes) {
    struct stat st {};
    if (name == nullptr || ::stat(name, &st) != 0) {
        Fail(name == nullptr ? ENOENT : errno);
        return FALSE;
    }
    // Only the permission bits are kept, so the file type bits never reach chmod.
    mode_t mode = st.st_mode & 07777;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // Read-only clears the write bit of owner, group and others; the other way round, only the
        // owner's write bit is given back.
        mode &= ~static_cast<mode_t>(0222);
    } else if ((mode & S_IWUSR) == 0) {
        mode |= S_IWUSR;
    }
    // chmod runs only when the bits change, so a file that already has the asked-for state
    // succeeds without it.
    if (mode != (st.st_mode & 07777) && ::chmod(name, mode) != 0) {
        Fail(errno);
        return FALSE;
    }
    return TRUE;
}

std::string CreatePrivateTempDir(const char* prefix) {
    // TMPDIR is used only when it is an absolute path; otherwise /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string path =
        std::string(base && *base == '/' ? base : "/tmp") + "/" + (prefix ? prefix : "") + "XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in path in place, which is why the string's own buffer
    // is passed.
    if (!::mkdtemp(path.data())) {  // mode 0700
        Fail(errno);
        return {};
    }
    return path;
}

BOOL RemoveDirectoryA(const char* name) {
    if (name == nullptr || ::rmdir(name) != 0) {
        Fail(name == nullptr ? ENOENT : errno);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(const char* name) {
    struct stat st {};
    // lstat does not follow links, so a link to a directory is removed as a link instead of being
    // refused.
    if (name == nullptr || ::lstat(name, &st) != 0) {
        Fail(name == nullptr ? ENOENT : errno);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        Fail(EISDIR);
        return FALSE;
    }
    if (::unlink(name) != 0) {
        Fail(errno);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateMemoryFile(const char* name) {
    // A null name becomes an empty one; MFD_CLOEXEC keeps the descriptors close-on-exec like the
    // others here.
    const int fd = ::memfd_create(name ? name : "", MFD_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    return FdToHandle(fd);
}

HANDLE DuplicateFileHandle(HANDLE h) {
    const int fd = HandleToFd(h);
    if (fd < 0) {
        Fail(EBADF);
        return INVALID_HANDLE_VALUE;
    }
    // F_DUPFD_CLOEXEC takes the lowest free descriptor and marks it close-on-exec; the copy shares
    // the open file, including its offset.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    return FdToHandle(copy);
}
