/*
 * Implements the file classes over POSIX descriptors and over a byte vector. CDiskFile reads and
 * writes through a descriptor it may or may not own, and CMemFile keeps the data and the position
 * in memory. Both report errors by throwing CFileException, built from a cause code and an errno,
 * whose text names the file and the system's or the cause's message. Reads, writes, seeks and size
 * queries on a file that is not open throw invalidFile.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Maps an errno to the nearest cause; any unlisted value becomes genericException, and the
// exception still keeps the errno itself.
int CauseOfErrno(int e) {
    switch (e) {
        case ENOENT:
            return CFileException::fileNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return CFileException::accessDenied;
        case ENAMETOOLONG:
        case ENOTDIR:
        case EISDIR:
        case ELOOP:
            return CFileException::badPath;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return CFileException::diskFull;
        case EINVAL:
        case ESPIPE:
            return CFileException::badSeek;
        case EIO:
            return CFileException::hardIO;
        default:
            return CFileException::genericException;
    }
}

// Used only when no errno is known.
const char* CauseText(int cause) {
    switch (cause) {
        case CFileException::fileNotFound:
            return "file not found";
        case CFileException::badPath:
            return "bad path";
        case CFileException::accessDenied:
            return "access denied";
        case CFileException::invalidFile:
            return "file not open";
        case CFileException::badSeek:
            return "bad seek";
        case CFileException::hardIO:
            return "I/O error";
        case CFileException::diskFull:
            return "disk full";
        case CFileException::endOfFile:
            return "unexpected end of file";
        default:
            return "file error";
    }
}

}  // namespace

CFileException::CFileException(int cause, int osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {
    // An empty name marks a memory file, as in "(memory file): disk full"; with a name and an
    // errno, the text is the name followed by strerror's message.
    m_strWhat = m_strFileName.empty() ? std::string("(memory file)") : m_strFileName;
    m_strWhat += ": ";
    m_strWhat += osError ? std::strerror(osError) : CauseText(cause);
}

CFile::~CFile() = default;

// --- CDiskFile ---

CDiskFile::CDiskFile(const char* path, UINT flags) {
    // Open fills err on failure, and it is thrown, so construction either yields an open file or
    // fails.
    CFileException err(CFileException::none, 0, {});
    if (!Open(path, flags, &err)) throw err;
}

// Wraps an existing descriptor; with ownsFd false, this object never closes it. A negative fd
// leaves the file unopened and the path empty.
CDiskFile::CDiskFile(int fd, bool ownsFd) : m_fd(fd), m_bOwnsFd(ownsFd) {
    if (fd >= 0) m_strPath = "descriptor " + std::to_string(fd);
}

CDiskFile::~CDiskFile() {
    if (m_fd >= 0 && m_bOwnsFd) ::close(m_fd);
}

BOOL CDiskFile::Open(const char* path, UINT flags, CFileException* err) {
    // Reopening first closes a descriptor this object owns; on failure the object is left
    // unopened.
    if (m_fd >= 0 && m_bOwnsFd) ::close(m_fd);
    m_fd = -1;
    m_strPath = path ? path : "";
    int oflags = O_CLOEXEC;
    // The low two bits choose the access; any value other than modeWrite and modeReadWrite opens
    // read-only.
    switch (flags & 3u) {
        case modeWrite:
            oflags |= O_WRONLY;
            break;
        case modeReadWrite:
            oflags |= O_RDWR;
            break;
        default:
            oflags |= O_RDONLY;
            break;
    }
    // modeCreate creates a missing file and truncates unless modeNoTruncate is set; new files get
    // mode 0666 less the umask.
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
    }
    int fd = path ? ::open(path, oflags, 0666) : -1;
    if (fd < 0) {
        // A null path fails as ENOENT without calling open.
        int e = path ? errno : ENOENT;
        if (err) *err = CFileException(CauseOfErrno(e), e, m_strPath);
        return FALSE;
    }
    m_fd = fd;
    // A descriptor opened here is always owned, even if an unowned one was wrapped before.
    m_bOwnsFd = true;
    return TRUE;
}

void CDiskFile::Throw(int cause, int osError) const {
    throw CFileException(cause, osError, m_strPath);
}

void CDiskFile::CheckOpen() const {
    if (m_fd < 0) Throw(CFileException::invalidFile, 0);
}

UINT CDiskFile::Read(void* buf, UINT count) {
    CheckOpen();
    UINT done = 0;
    auto* p = static_cast<char*>(buf);
    // Loops until count bytes or end of file, retrying on EINTR, so a short result means end of
    // file; 100 requested with 40 left returns 40.
    while (done < count) {
        ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(CauseOfErrno(errno), errno);
        }
        if (n == 0) break;  // end of file
        done += static_cast<UINT>(n);
    }
    return done;
}

void CDiskFile::Write(const void* buf, UINT count) {
    CheckOpen();
    UINT done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < count) {
        ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(CauseOfErrno(errno), errno);
        }
        // A write that makes no progress would loop indefinitely, so it is reported as disk full.
        if (n == 0) Throw(CFileException::diskFull, 0);
        done += static_cast<UINT>(n);
    }
}

std::uint64_t CDiskFile::Seek(std::int64_t off, UINT from) {
    CheckOpen();
    // Any value other than current or end seeks from the start.
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(m_fd, static_cast<off_t>(off), whence);
    if (r < 0) Throw(CFileException::badSeek, errno);
    return static_cast<std::uint64_t>(r);
}

std::uint64_t CDiskFile::GetPosition() const {
    CheckOpen();
    off_t r = ::lseek(m_fd, 0, SEEK_CUR);
    if (r < 0) Throw(CFileException::badSeek, errno);
    return static_cast<std::uint64_t>(r);
}

std::uint64_t CDiskFile::GetLength() const {
    CheckOpen();
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) Throw(CauseOfErrno(errno), errno);
    // A negative size is reported as 0.
    return st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void CDiskFile::Close() {
    if (m_fd < 0) return;
    int fd = m_fd;
    bool owns = m_bOwnsFd;
    // The descriptor is forgotten before close, so the object is closed even if close throws;
    // EINTR is not counted as a failure.
    m_fd = -1;
    // A failing close can report a lost delayed write: that is a failure of the file.
    if (owns && ::close(fd) != 0 && errno != EINTR) Throw(CauseOfErrno(errno), errno);
}

// --- CMemFile ---

CMemFile::CMemFile(const void* data, std::size_t size) {
    // The data is copied; size 0 leaves the file empty and never reads data.
    if (size) m_data.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
}

void CMemFile::CheckOpen() const {
    if (m_bClosed) throw CFileException(CFileException::invalidFile, 0, m_strPath);
}

UINT CMemFile::Read(void* buf, UINT count) {
    CheckOpen();
    // Reading at or past the end, for instance after a Seek beyond the data, returns 0.
    if (m_pos >= m_data.size()) return 0;
    std::uint64_t left = m_data.size() - m_pos;
    UINT n = left < count ? static_cast<UINT>(left) : count;
    if (n) std::memcpy(buf, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

void CMemFile::Write(const void* buf, UINT count) {
    CheckOpen();
    if (!count) return;
    // Writing past the end grows the vector and zero-fills any gap; at size 10 and position 20,
    // writing 5 bytes gives size 25 with bytes 10 to 19 zero. Running out of memory becomes
    // diskFull with ENOMEM.
    std::uint64_t endPos = m_pos + count;
    if (endPos > m_data.max_size()) throw CFileException(CFileException::diskFull, 0, m_strPath);
    try {
        if (endPos > m_data.size()) m_data.resize(static_cast<std::size_t>(endPos));
    } catch (const std::bad_alloc&) {
        throw CFileException(CFileException::diskFull, ENOMEM, m_strPath);
    }
    std::memcpy(m_data.data() + m_pos, buf, count);
    m_pos = endPos;
}

std::uint64_t CMemFile::Seek(std::int64_t off, UINT from) {
    CheckOpen();
    // Positions beyond the end are allowed; with size 10, Seek(-3, end) gives 7, while Seek(-11,
    // end) throws badSeek.
    std::int64_t base = from == current ? static_cast<std::int64_t>(m_pos)
                        : from == end   ? static_cast<std::int64_t>(m_data.size())
                                        : 0;
    // Reject targets before the start, and sums that would overflow.
    if ((off < 0 && base < -off) || (off > 0 && base > std::numeric_limits<std::int64_t>::max() - off))
        throw CFileException(CFileException::badSeek, 0, m_strPath);
    m_pos = static_cast<std::uint64_t>(base + off);
    return m_pos;
}

std::uint64_t CMemFile::GetPosition() const {
    CheckOpen();
    return m_pos;
}

std::uint64_t CMemFile::GetLength() const {
    CheckOpen();
    return m_data.size();
}

// Hands the buffer to the caller and leaves the file empty at position 0, still open.
std::vector<BYTE> CMemFile::Detach() {
    std::vector<BYTE> out;
    out.swap(m_data);
    m_pos = 0;
    return out;
}
