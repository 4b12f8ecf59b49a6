// Host windows and registered messages: how the library reports to the
// application that hosts it. A host makes a window with a handler; messages
// sent to it run the handler synchronously on the sending thread. A Qt host
// turns them into queued signals; the command-line tool prints them.
#pragma once

#include <functional>

#include "platform/Export.h"
#include "platform/WinTypes.h"

using HostWindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A window that receives sent messages; never null.
WFDPRINT_API HWND CreateHostWindow(HostWindowProc proc);
// Waits for a handler in progress on another thread, then makes the handle
// invalid; later sends are dropped. FALSE for a handle that is not a window.
WFDPRINT_API BOOL DestroyHostWindow(HWND hWnd);
// TRUE while hWnd is a live window made by CreateHostWindow.
WFDPRINT_API BOOL IsWindow(HWND hWnd);
// Same name, same number, process-wide, from 0xC000 up; 0 for a null or empty
// name.
WFDPRINT_API UINT RegisterWindowMessageA(const char* name);
// Runs the window's handler now, on this thread, and returns its result; 0
// when hWnd is not a window. lParam pointers are valid during the call only.
WFDPRINT_API LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
