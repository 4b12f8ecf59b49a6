#include "file/BufFile.h"

#include <cstring>
#include <new>

#include "platform/Heap.h"

namespace {

// SetFilePointer takes a signed 32-bit distance: long seeks go in steps of this.
constexpr std::uint64_t kSeekStep = 0x7FFFFFFF;

std::uint64_t Join(LONG high, DWORD low) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low;
}

}  // namespace

CBufFile::CBufFile() = default;

CBufFile::~CBufFile() {
    Close();
}

BOOL CBufFile::Open(const char* name, DWORD access, DWORD shareMode, DWORD disposition) {
    Close();
    m_hFile = CreateFileA(name, access, shareMode, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_hFile != INVALID_HANDLE_VALUE;
}

BOOL CBufFile::OpenRead(const char* name) {
    if (!Open(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) return 0;
    // Without a buffer the reads still work, unbuffered.
    SetBufferSize(kReadBufferSize);
    return 1;
}

BOOL CBufFile::OpenWrite(const char* name) {
    return Open(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS);
}

BOOL CBufFile::Attach(HANDLE h, std::int64_t offset) {
    Close();
    if (HandleToFd(h) < 0) return 1;  // the invalid (or null) handle: stay closed
    m_hFile = h;
    // A refused Seek (offset past the end, empty file) falls back to the begin,
    // so that the tracked position and the handle's file pointer agree.
    if (offset < 0 || !Seek(offset, 0)) SeekToBegin();
    return 1;
}

BOOL CBufFile::Close() {
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
    m_nLength = 0;
    m_nPos = 0;
    // Bytes of the old file must never be served as bytes of the next one.
    InvalidateBuffer();
    return 0;
}

std::uint64_t CBufFile::GetLength() {
    if (m_hFile == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    const DWORD low = GetFileSize(m_hFile, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        m_nLength = 0;
    } else {
        m_nLength = (static_cast<std::uint64_t>(high) << 32) | low;
    }
    return m_nLength;
}

std::uint64_t CBufFile::GetPosition() const {
    if (m_nBufPos >= 0) return static_cast<std::uint64_t>(m_nBufPos) + m_nBufOff;
    return m_nPos;
}

void CBufFile::InvalidateBuffer() {
    m_nBufPos = -1;
    m_nBufLen = 0;
    m_nBufOff = 0;
}

bool CBufFile::SetHandlePos(std::uint64_t pos) {
    LONG high = static_cast<LONG>(static_cast<std::uint32_t>(pos >> 32));
    const DWORD low =
        SetFilePointer(m_hFile, static_cast<LONG>(static_cast<std::uint32_t>(pos)), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    m_nPos = Join(high, low);
    return true;
}

BOOL CBufFile::SeekToBegin() {
    if (m_hFile == INVALID_HANDLE_VALUE) return 0;
    InvalidateBuffer();
    return SetHandlePos(0) ? 1 : 0;
}

BOOL CBufFile::SeekToEnd() {
    if (m_hFile == INVALID_HANDLE_VALUE) return 0;
    InvalidateBuffer();
    LONG high = 0;
    const DWORD low = SetFilePointer(m_hFile, 0, &high, FILE_END);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 0;
    m_nPos = Join(high, low);
    return 1;
}

BOOL CBufFile::Seek(std::int64_t offset, int origin) {
    const std::uint64_t length = GetLength();
    if (length == 0) {
        InvalidateBuffer();
        return 0;  // nothing can be sought in an empty (or closed) file
    }
    std::int64_t base = 0;
    if (origin == 1) {
        base = static_cast<std::int64_t>(GetPosition());
    } else if (origin == 2) {
        base = static_cast<std::int64_t>(length);
    }
    std::int64_t target = 0;
    // A target outside the file fails before anything moves, so the read
    // position stays where it was.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 ||
        static_cast<std::uint64_t>(target) > length) {
        return 0;
    }
    InvalidateBuffer();
    if (target == 0) return SeekToBegin();
    if (static_cast<std::uint64_t>(target) == length) return SeekToEnd();

    // Steps a signed 32-bit distance can take: the remainder from the begin,
    // then whole steps forward.
    const auto utarget = static_cast<std::uint64_t>(target);
    LONG high = 0;
    DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(utarget % kSeekStep), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 0;
    m_nPos = Join(high, low);
    for (std::uint64_t i = utarget / kSeekStep; i > 0; --i) {
        high = 0;
        low = SetFilePointer(m_hFile, static_cast<LONG>(kSeekStep), &high, FILE_CURRENT);
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 0;
        m_nPos = Join(high, low);
    }
    return 1;
}

DWORD CBufFile::FillBuffer() {
    DWORD got = 0;
    if (!ReadFile(m_hFile, m_pBuf.get(), m_nBufSize, &got, nullptr) || got == 0) {
        InvalidateBuffer();
        return 0;
    }
    m_nBufOff = 0;
    m_nBufLen = static_cast<std::int32_t>(got);
    m_nBufPos = static_cast<std::int64_t>(m_nPos);
    m_nPos += got;
    return got;
}

DWORD CBufFile::Read(void* buf, DWORD n) {
    if (m_hFile == INVALID_HANDLE_VALUE || buf == nullptr || n == 0) return 0;
    auto* out = static_cast<BYTE*>(buf);

    if (n > m_nBufSize) {
        // Straight from the file, at the read position: unread buffered bytes
        // lie before the handle's file pointer.
        if (m_nBufPos >= 0) {
            const std::uint64_t pos = GetPosition();
            InvalidateBuffer();
            if (pos != m_nPos && !SetHandlePos(pos)) return 0;
        }
        DWORD got = 0;
        if (!ReadFile(m_hFile, out, n, &got, nullptr)) return 0;
        m_nPos += got;
        return got;
    }

    if (m_nBufPos < 0 && FillBuffer() == 0) return 0;
    const DWORD avail = static_cast<DWORD>(m_nBufLen) - m_nBufOff;
    if (avail >= n) {
        std::memcpy(out, m_pBuf.get() + m_nBufOff, n);
        m_nBufOff += n;
        return n;
    }
    // The rest of the buffer, then one refill: n never exceeds the capacity.
    if (avail > 0) std::memcpy(out, m_pBuf.get() + m_nBufOff, avail);
    m_nBufOff += avail;
    if (FillBuffer() == 0) return avail;
    DWORD more = n - avail;
    if (more > static_cast<DWORD>(m_nBufLen)) more = static_cast<DWORD>(m_nBufLen);
    std::memcpy(out + avail, m_pBuf.get(), more);
    m_nBufOff = more;
    return avail + more;
}

DWORD CBufFile::Write(const void* buf, DWORD n) {
    if (m_hFile == INVALID_HANDLE_VALUE || buf == nullptr || n == 0) return 0;
    DWORD written = 0;
    if (!WriteFile(m_hFile, buf, n, &written, nullptr)) return 0;
    m_nPos += written;
    return written;
}

BOOL CBufFile::SetBufferSize(int size) {
    m_pBuf.reset();
    m_nBufOff = 0;
    m_nBufSize = 0;
    m_nBufLen = 0;
    m_nBufPos = -1;
    if (size < 1) return 1;
    m_pBuf = HeapAlloc<BYTE>(static_cast<std::size_t>(size));
    if (!m_pBuf) return 0;
    m_nBufSize = static_cast<std::uint32_t>(size);
    return 1;
}
