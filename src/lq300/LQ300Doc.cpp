// Construction, copying and the buffered output of the page renderer.
#include "lq300/LQ300Doc.h"

#include <algorithm>
#include <cstring>

#include "platform/FileSys.h"

namespace {

// Full blocks between two requests to write back: about 2 MB.
constexpr int kWriteBehindBlocks = 32;

}  // namespace

CLQ300Doc::CLQ300Doc() {
    // The output buffer is not cleared: only its first m_nOutLen bytes count.
    clearmap();
}

CLQ300Doc::CLQ300Doc(const CLQ300Doc& other) : m_nWidth(other.m_nWidth), m_nOutLen(other.m_nOutLen) {
    // The output stays with the original: one owner per handle.
    std::memcpy(m_map, other.m_map, sizeof m_map);
    std::memcpy(m_outBuf, other.m_outBuf, static_cast<std::size_t>(m_nOutLen));
}

CLQ300Doc& CLQ300Doc::operator=(const CLQ300Doc& other) {
    if (this == &other) return *this;
    m_outFile.Close();
    m_bOutFailed = false;
    m_nOutError = 0;
    std::memcpy(m_map, other.m_map, sizeof m_map);
    m_nWidth = other.m_nWidth;
    m_nOutLen = other.m_nOutLen;
    std::memcpy(m_outBuf, other.m_outBuf, static_cast<std::size_t>(m_nOutLen));
    return *this;
}

// m_outFile closes the output; buffered bytes are not written.
CLQ300Doc::~CLQ300Doc() = default;

void CLQ300Doc::FlushBuffer() {
    if (m_nOutLen < 1) return;
    // With no output open the bytes are dropped: there is nowhere to put them.
    if (m_outFile.IsOpen()) {
        const DWORD n = static_cast<DWORD>(m_nOutLen);
        if (m_outFile.Write(m_outBuf, n) != n) {
            m_bOutFailed = true;
            m_nOutError = static_cast<int>(GetLastError());
        } else if (m_bWriteBehind && ++m_nBlocksBehind >= kWriteBehindBlocks) {
            m_nBlocksBehind = 0;
            m_bWriteBehind = StartWriteBack(HandleToFd(m_outFile.GetHandle()));
        }
    }
    m_nOutLen = 0;
}

int CLQ300Doc::Write(const void* p, long n) {
    if (p == nullptr && n == 0) {
        FlushBuffer();
        return 1;
    }
    if (p == nullptr || n < 0) return 1;
    const auto* src = static_cast<const BYTE*>(p);
    // A block larger than the free space completes the buffer, which is written
    // out whole, and goes on at its start; blocks beyond 65535 bytes loop.
    while (n > 0) {
        const long take = std::min<long>(n, kOutBufSize - m_nOutLen);
        std::memcpy(m_outBuf + m_nOutLen, src, static_cast<std::size_t>(take));
        m_nOutLen += static_cast<int>(take);
        src += take;
        n -= take;
        if (m_nOutLen == kOutBufSize) FlushBuffer();
    }
    return 1;
}

int CLQ300Doc::OpenPrintOutFile(const char* name) {
    m_bOutFailed = false;
    m_nOutError = 0;
    if (m_outFile.OpenWrite(name)) return 1;
    m_nOutError = static_cast<int>(GetLastError());
    return 0;
}

int CLQ300Doc::OpenPrintOutFile(void* h) {
    m_bOutFailed = false;
    m_nOutError = 0;
    m_outFile.Attach(h, -1);
    return m_outFile.IsOpen() ? 1 : 0;
}

void CLQ300Doc::ClosePrintOutFile() {
    Write(nullptr, 0);
    m_outFile.Close();
}

int CLQ300Doc::Send(const void* p, long n) {
    return Write(p, n) ? kOk : kWriteRefused;
}

int CLQ300Doc::CMD(const char* p, int n) {
    return Send(p, n);
}
int CLQ300Doc::CMD(const unsigned char* p, int n) {
    return Send(p, n);
}
int CLQ300Doc::biosp(int n, const char* p) {
    return Send(p, n);
}
