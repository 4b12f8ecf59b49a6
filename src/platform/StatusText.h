// Status texts to a host window: a printf format of a text catalogue (GBK)
// and its arguments, formatted into a bounded buffer and sent, if the handle
// is a window at this moment. A text longer than the buffer is cut at a
// character boundary.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/WinTypes.h"

// Room for any path the system can open and the words around it.
inline constexpr std::size_t kStatusTextMax = 4096 + 256;

void SendStatusTextV(HWND hWnd, UINT uMsg, WORD code, const char* fmt, va_list ap);
void SendStatusText(HWND hWnd, UINT uMsg, WORD code, const char* fmt, ...);
