// Thin stand-ins for the Windows file calls that the file wrapper is written
// in, on POSIX descriptors. A HANDLE carries the descriptor (FdToHandle);
// CloseHandle releases it. The calls keep the Windows contracts their callers
// rely on: truth-value results, 32-bit counts, the split low/high position of
// SetFilePointer and GetFileSize, and a per-thread last error (an errno value
// here, 0 meaning none).
//
// Differences that matter on Linux: share modes are accepted but not enforced
// (POSIX has no mandatory share locks); descriptors are opened close-on-exec,
// since no child process of ours needs to inherit them.
#pragma once

#include <string>

#include "platform/Export.h"
#include "platform/WinTypes.h"

// Access rights.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
// Share modes (accepted, not enforced).
constexpr DWORD FILE_SHARE_READ = 0x00000001u;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004u;
// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
// Attributes.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
// SetFilePointer origins.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
// Failure values of SetFilePointer and GetFileSize; they are also valid low
// halves of a position or size, so a failure is told apart by GetLastError.
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD NO_ERROR = 0;

// The calling thread's last error: the errno value of the last failing call
// above, or what SetLastError stored. Successful calls leave it alone, except
// SetFilePointer and GetFileSize, which clear it so that a caller can tell a
// position of 0xFFFFFFFF from a failure.
WFDPRINT_API DWORD GetLastError();
WFDPRINT_API void SetLastError(DWORD err);

// Opens or creates `name`. `access` is GENERIC_READ and/or GENERIC_WRITE;
// `disposition` one of the creation dispositions; new files get mode 0666
// less the umask (0444 with FILE_ATTRIBUTE_READONLY). `security` and
// `templateFile` are ignored. Returns INVALID_HANDLE_VALUE on failure; the
// caller owns a returned handle and releases it with CloseHandle.
WFDPRINT_API HANDLE CreateFileA(const char* name, DWORD access, DWORD shareMode, void* security,
                                DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Reads up to n bytes at the file pointer; fewer only at the end of the file.
// *read receives the count (0 at the end of the file). FALSE when the system
// refuses before delivering anything; an error after some bytes ends the read
// with TRUE and those bytes. `overlapped` must be null.
WFDPRINT_API BOOL ReadFile(HANDLE h, void* buf, DWORD n, DWORD* read, void* overlapped);

// Writes n bytes at the file pointer. *written receives the count; it is less
// than n only when the system refused part way (TRUE is then still returned
// with the partial count). FALSE when nothing could be written.
WFDPRINT_API BOOL WriteFile(HANDLE h, const void* buf, DWORD n, DWORD* written, void* overlapped);

// Moves the file pointer by the signed 64-bit distance (*distHigh << 32 |
// distLow) or, with distHigh null, by the signed 32-bit distLow, from `method`
// (FILE_BEGIN, FILE_CURRENT, FILE_END). Returns the low half of the new
// position and stores the high half in *distHigh; INVALID_SET_FILE_POINTER
// with a nonzero last error on failure (a negative result position, a bad
// handle or method). With distHigh null a result of 4 GiB or more fails, as
// the low half alone could not report it.
WFDPRINT_API DWORD SetFilePointer(HANDLE h, LONG distLow, LONG* distHigh, DWORD method);

// The file's size: low half returned, high half in *high when not null.
// INVALID_FILE_SIZE with a nonzero last error on failure.
WFDPRINT_API DWORD GetFileSize(HANDLE h, DWORD* high);

// Releases the handle. FALSE for a handle that is not a file.
WFDPRINT_API BOOL CloseHandle(HANDLE h);

// FILE_ATTRIBUTE_READONLY removes the write permissions of an existing file;
// FILE_ATTRIBUTE_NORMAL (or 0) gives a read-only file back its owner's write
// permission. FALSE when the file does not exist or cannot be changed.
WFDPRINT_API BOOL SetFileAttributesA(const char* name, DWORD attributes);

// Removes the file (not a directory). FALSE on failure.
WFDPRINT_API BOOL DeleteFileA(const char* name);

// A new, empty folder that only this user may enter, in the system's folder
// for temporary files ($TMPDIR, else /tmp), named `prefix` and six random
// characters. Its path, or "" when it cannot be made (GetLastError says why).
WFDPRINT_API std::string CreatePrivateTempDir(const char* prefix);
// Removes an empty folder. FALSE on failure.
WFDPRINT_API BOOL RemoveDirectoryA(const char* name);

// A file in memory only, read and write, at position 0 (Linux memfd);
// INVALID_HANDLE_VALUE when it cannot be made. For the library's own use.
HANDLE CreateMemoryFile(const char* name);
// A second handle on the same open file (same file pointer), for a writer
// that closes its handle before the owner reads back. INVALID_HANDLE_VALUE
// on failure.
HANDLE DuplicateFileHandle(HANDLE h);
