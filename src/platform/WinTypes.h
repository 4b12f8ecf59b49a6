// Fixed-width stand-ins for the Windows scalar and handle types that the
// records, classes and host API are written in. DWORD is 32 bits here as it is
// there; never use `unsigned long` for a 32-bit field or argument on Linux.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A HANDLE is an opaque pointer-sized value. File handles carry a POSIX
// descriptor (see FdToHandle); the null handle is never a file.
using HANDLE = void*;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

// Host window handle: opaque, made by CreateHostWindow.
struct HWND__;
using HWND = HWND__*;

constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Descriptor <-> handle. The descriptor is stored plus one so that descriptor
// 0 is a valid, non-null handle; a negative descriptor gives
// INVALID_HANDLE_VALUE and any handle that is not a file gives -1.
inline HANDLE FdToHandle(int fd) {
    if (fd < 0) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}
inline int HandleToFd(HANDLE h) {
    auto v = reinterpret_cast<std::intptr_t>(h);
    if (v <= 0 || v > INT32_MAX) return -1;
    return static_cast<int>(v - 1);
}
