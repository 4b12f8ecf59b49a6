// CBufFile: a small file object over a system file handle. 64-bit length and
// position, stepped seeks, reads through an optional read buffer (32768 bytes
// for readers opened with OpenRead), unbuffered writes. Every failure is a
// zero result; nothing throws and no error text is kept.
//
// The wrapper owns its handle (opened or attached) and closes it in Close, in
// a new open and in its destructor. It owns its read buffer, which lives from
// SetBufferSize to the next SetBufferSize or destruction, across closes.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Export.h"
#include "platform/WinFile.h"
#include "platform/WinTypes.h"

class WFDPRINT_API CBufFile {
public:
    // Read buffer set by OpenRead.
    static constexpr int kReadBufferSize = 32768;

    // Closed, unbuffered, length and position 0.
    CBufFile();
    virtual ~CBufFile();
    CBufFile(const CBufFile&) = delete;
    CBufFile& operator=(const CBufFile&) = delete;

    // Closes any open file, then opens `name` with these CreateFileA values and
    // normal attributes. Non-zero when the file is open.
    BOOL Open(const char* name, DWORD access, DWORD shareMode, DWORD disposition);
    // Read access, read and write sharing, existing files only; sets a 32768-byte
    // read buffer. 1 when open, 0 when not.
    BOOL OpenRead(const char* name);
    // Write access, read and write sharing, created or truncated; no buffer.
    BOOL OpenWrite(const char* name);
    // Closes any open file and takes over `h` (closed later by this object).
    // An invalid handle leaves the object closed. The position is set with
    // Seek(offset) when offset >= 0, else (or when that Seek fails) SeekToBegin.
    // Returns 1 in every case.
    BOOL Attach(HANDLE h, std::int64_t offset);
    // Closes the file, sets length and position to 0 and drops buffered data
    // (the buffer itself is kept). Returns 0.
    BOOL Close();

    // The system's file size, also kept in m_nLength; 0 when closed or when the
    // size query fails.
    std::uint64_t GetLength();
    // The read position: past the bytes delivered so far.
    std::uint64_t GetPosition() const;
    // Moves the read position to offset from the begin (origin 0), the current
    // position (1) or the end (2); any other origin counts as 0. Fails (0) in
    // an empty file and for a target outside 0..length, leaving the position
    // as it was; non-zero on success.
    BOOL Seek(std::int64_t offset, int origin);
    // Drop buffered data and move to 0 or to the end; 0 when closed or refused.
    BOOL SeekToBegin();
    BOOL SeekToEnd();

    // Delivers up to n bytes into buf; fewer only at the end of the file or on
    // a system failure (0). Reads of at most the buffer size go through the
    // buffer with at most one refill; larger ones go straight to the file.
    DWORD Read(void* buf, DWORD n);
    // One system write of n bytes at the handle's file pointer; the bytes
    // written (less than n when the system refused part way), 0 when closed,
    // buf is null, n is 0 or the system refused. The read buffer is untouched.
    DWORD Write(const void* buf, DWORD n);
    // Replaces the read buffer by a zero-filled one of `size` bytes; size < 1
    // makes reads unbuffered (returns 1). 0 when the buffer cannot be allocated
    // (the object is then unbuffered).
    BOOL SetBufferSize(int size);

    // The handle (INVALID_HANDLE_VALUE when closed); still owned by this object.
    HANDLE GetHandle() const { return m_hFile; }
    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

protected:
    std::uint64_t m_nLength = 0;   // file length as last asked from the system
    std::uint64_t m_nPos = 0;      // the handle's file pointer as tracked here
    std::int64_t m_nBufPos = -1;   // file offset of the first buffered byte; -1: none
    std::uint32_t m_nBufOff = 0;   // read offset inside the buffer
    std::uint32_t m_nBufSize = 0;  // buffer capacity; 0: unbuffered
    std::int32_t m_nBufLen = 0;    // valid bytes in the buffer
    std::unique_ptr<BYTE[]> m_pBuf;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;

private:
    void InvalidateBuffer();
    // Fills the buffer from the handle's file pointer; the bytes read.
    DWORD FillBuffer();
    // Moves the handle's file pointer to an absolute position (one 64-bit call).
    bool SetHandlePos(std::uint64_t pos);
};
