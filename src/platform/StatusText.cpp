/*
 * Formats a status text with vsnprintf into a stack buffer of kStatusTextMax bytes and hands it to
 * the host window with SendMessageA, the code as wParam and the text's address as lParam; the
 * buffer only has to outlive that synchronous call. A cut text first loses a dangling GBK lead
 * byte.
 */
#include "platform/StatusText.h"

#include <cstdio>

#include "platform/HostWindow.h"

namespace {

// A cut text must not end in the first byte of a two-byte character.
void TrimPartialGbk(char* text) {
    for (size_t i = 0; text[i];) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x81 || c == 0xFF) {
            ++i;
        } else if (!text[i + 1]) {
            text[i] = '\0';
        } else {
            i += 2;
        }
    }
}

}  // namespace

UINT StatusMessage() {
    return RegisterWindowMessageA(kStatusMessageName);
}

void SendStatusString(HWND hWnd, UINT uMsg, WORD code, const char* text) {
    if (hWnd && IsWindow(hWnd)) ::SendMessageA(hWnd, uMsg, code, reinterpret_cast<LPARAM>(text));
}

void SendStatusTextV(HWND hWnd, UINT uMsg, WORD code, const char* fmt, va_list ap) {
    char text[kStatusTextMax];
    int n = std::vsnprintf(text, sizeof text, fmt, ap);
    if (n < 0) return;
    // vsnprintf returns the length it wanted to write, so n of sizeof text or more means the text
    // was cut.
    if (static_cast<size_t>(n) >= sizeof text) TrimPartialGbk(text);
    SendStatusString(hWnd, uMsg, code, text);
}

void SendStatusText(HWND hWnd, UINT uMsg, WORD code, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    SendStatusTextV(hWnd, uMsg, code, fmt, ap);
    va_end(ap);
}
