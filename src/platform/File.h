// File objects: one interface (CFile) over a file on a descriptor (CDiskFile)
// and a file in memory (CMemFile). Like the framework classes they stand in
// for, they throw CFileException when an operation fails; readers catch it and
// return their failure result. Reading at or past the end is no failure: Read
// then returns fewer bytes than asked for (0 at the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/WinTypes.h"

class WFDPRINT_API CFileException : public std::exception {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        accessDenied,
        invalidFile,  // the object is not open
        badSeek,
        hardIO,
        diskFull,
        endOfFile,
    };

    // `osError` is the errno value (0 when there is none); `fileName` may be empty.
    CFileException(int cause, int osError, std::string fileName);

    // "<file>: <reason>", printable, for diagnostics.
    const char* what() const noexcept override { return m_strWhat.c_str(); }

    int m_cause;
    int m_lOsError;
    std::string m_strFileName;

private:
    std::string m_strWhat;
};

class WFDPRINT_API CFile {
public:
    // Open flags, combined with |. Exactly one of the access modes.
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyNone = 0x0040,   // accepted for compatibility; Linux does not lock
        modeCreate = 0x1000,      // create, truncating an existing file...
        modeNoTruncate = 0x2000,  // ...unless this is given too
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Reads up to `count` bytes at the position and advances it; returns the
    // number read, fewer than `count` only at the end of the file.
    virtual UINT Read(void* buf, UINT count) = 0;
    // Writes all `count` bytes at the position and advances it.
    virtual void Write(const void* buf, UINT count) = 0;
    // Moves the position; a target before the start throws (badSeek). Returns
    // the new position.
    virtual std::uint64_t Seek(std::int64_t off, UINT from) = 0;
    virtual std::uint64_t GetPosition() const = 0;
    virtual std::uint64_t GetLength() const = 0;
    // Closes; a closed file throws invalidFile on every operation. Idempotent.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // A file in memory (a reader accepts it as it is).
    virtual bool IsMemFile() const { return false; }
    // The name used in exceptions and messages ("" for memory files).
    virtual const std::string& GetFilePath() const = 0;

    std::uint64_t SeekToBegin() { return Seek(0, begin); }
    std::uint64_t SeekToEnd() { return Seek(0, end); }
};

// A file on a POSIX descriptor.
class WFDPRINT_API CDiskFile final : public CFile {
public:
    CDiskFile() = default;
    // Opens `path`; throws CFileException on failure.
    CDiskFile(const char* path, UINT flags);
    // Uses descriptor `fd`; unless `ownsFd`, the caller keeps owning it and
    // Close() and the destructor leave it open. The position is the
    // descriptor's own.
    explicit CDiskFile(int fd, bool ownsFd = false);
    ~CDiskFile() override;

    // Opens `path` (closing what was open). Returns FALSE on failure and, when
    // `err` is given, fills it in; nothing is thrown.
    BOOL Open(const char* path, UINT flags, CFileException* err = nullptr);

    UINT Read(void* buf, UINT count) override;
    void Write(const void* buf, UINT count) override;
    std::uint64_t Seek(std::int64_t off, UINT from) override;
    std::uint64_t GetPosition() const override;
    std::uint64_t GetLength() const override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    const std::string& GetFilePath() const override { return m_strPath; }

    int GetFd() const { return m_fd; }

private:
    [[noreturn]] void Throw(int cause, int osError) const;
    void CheckOpen() const;

    int m_fd = -1;
    bool m_bOwnsFd = false;
    std::string m_strPath;
};

// A growable file in memory. Writing past the end grows it (a gap is zero
// filled); reading stops at the end.
class WFDPRINT_API CMemFile final : public CFile {
public:
    CMemFile() = default;
    // A file holding a copy of `size` bytes at `data`, positioned at 0.
    CMemFile(const void* data, std::size_t size);
    explicit CMemFile(std::vector<BYTE> bytes) : m_data(std::move(bytes)) {}

    UINT Read(void* buf, UINT count) override;
    void Write(const void* buf, UINT count) override;
    std::uint64_t Seek(std::int64_t off, UINT from) override;
    std::uint64_t GetPosition() const override;
    std::uint64_t GetLength() const override;
    void Close() override { m_bClosed = true; }
    bool IsOpen() const override { return !m_bClosed; }
    bool IsMemFile() const override { return true; }
    const std::string& GetFilePath() const override { return m_strPath; }

    // The bytes written so far (also after Close).
    const std::vector<BYTE>& GetData() const { return m_data; }
    // Hands the bytes over and leaves the file empty.
    std::vector<BYTE> Detach();

private:
    void CheckOpen() const;

    std::vector<BYTE> m_data;
    std::uint64_t m_pos = 0;
    bool m_bClosed = false;
    std::string m_strPath;
};

// The framework's shared memory file is a memory file here.
using CSharedFile = CMemFile;
