/*
 * Implements the in-memory spooler. OpenPrinter records its call through Call and, unless that
 * step is set to fail, returns a printer object that writes back into the same CMemSpooler. Every
 * printer step except Write and Close goes through Call, so failAt applies to it. Write checks the
 * byte budget itself and appends accepted bytes to data. A printer holds a reference to its
 * spooler, so the spooler must outlive every printer it opened.
 */
#include "support/MemSpooler.h"

namespace wfdtest {

namespace {

class CMemPrinter final : public CSpoolerPrinter {
public:
    explicit CMemPrinter(CMemSpooler& s) : m_s(s) {}
    // The destructor closes too, so a printer that was never closed explicitly still leaves one
    // "Close" line.
    ~CMemPrinter() override { Close(); }

    bool StartDoc(const char* docName) override { return m_s.Call("StartDoc", docName ? docName : ""); }
    bool StartPage() override { return m_s.Call("StartPage"); }
    bool Write(const void* data, std::size_t len) override {
        std::string line = "Write " + std::to_string(len);
        // A write is refused whole when it would take the total past acceptBytes: with acceptBytes
        // 1500 and 1024 already accepted, a second 1024-byte write is refused and data stays at
        // 1024 bytes.
        if (m_s.data.size() + len > m_s.acceptBytes) {
            m_s.calls.push_back(line + " refused");
            return false;
        }
        m_s.calls.push_back(line);
        m_s.data.append(static_cast<const char*>(data), len);
        if (m_s.onWrite) m_s.onWrite(m_s.data.size());
        return true;
    }
    bool EndPage() override { return m_s.Call("EndPage"); }
    bool EndDoc() override { return m_s.Call("EndDoc"); }
    bool Close() override {
        // m_closed makes Close record itself once only, however often it is called.
        if (!m_closed) m_s.calls.push_back("Close");
        m_closed = true;
        return true;
    }

private:
    CMemSpooler& m_s;
    bool m_closed = false;
};

}  // namespace

bool CMemSpooler::Call(const std::string& what, const std::string& arg) {
    std::string line = arg.empty() ? what : what + " " + arg;
    // failAt is cleared on its first match, so only the first call of that name fails and later
    // ones succeed.
    if (failAt == what) {
        failAt.clear();
        calls.push_back(line + " failed");
        SetLastError(what + " failed");
        return false;
    }
    calls.push_back(line);
    return true;
}

bool CMemSpooler::ListPrinters(std::vector<SpoolerPrinter>& out) {
    out.clear();
    if (listFails) {
        SetLastError("the printer list cannot be read");
        return false;
    }
    out = printers;
    return true;
}

std::unique_ptr<CSpoolerPrinter> CMemSpooler::OpenPrinter(const std::string& name) {
    if (!Call("OpenPrinter", name)) return nullptr;
    return std::make_unique<CMemPrinter>(*this);
}

}  // namespace wfdtest
