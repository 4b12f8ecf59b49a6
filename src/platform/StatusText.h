// Status texts to a host window: a printf format of a text catalogue (GBK)
// and its arguments, formatted into a bounded buffer and sent, if the handle
// is a window at this moment. A text longer than the buffer is cut at a
// character boundary.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/WinTypes.h"

// The registered message of every status text, and its code: PRN_MSG_INFO
// for progress and notices, PRN_MSG_ERROR for a failure; no other code is
// ever sent.
inline constexpr const char* kStatusMessageName = "$TQRM_PRINTER_INFO$";
inline constexpr WORD PRN_MSG_INFO = 0;
inline constexpr WORD PRN_MSG_ERROR = 2;

// The number of the status message in this process.
UINT StatusMessage();
// Sends a finished text as it is, if hWnd is a window at this moment.
void SendStatusString(HWND hWnd, UINT uMsg, WORD code, const char* text);

// Room for any path the system can open and the words around it.
inline constexpr std::size_t kStatusTextMax = 4096 + 256;

void SendStatusTextV(HWND hWnd, UINT uMsg, WORD code, const char* fmt, va_list ap);
void SendStatusText(HWND hWnd, UINT uMsg, WORD code, const char* fmt, ...);
