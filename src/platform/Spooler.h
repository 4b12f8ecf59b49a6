// The system's printer list and print spooler, as the printer discovery and
// the RAW job see them. CCupsSpooler is the real one; tests may put an
// in-memory one in its place.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One installed printer, as the printer list holds it.
struct SpoolerPrinter {
    std::string key;                      // its entry name in the list (matched by discovery)
    std::optional<std::string> name;      // "Name": the name the spooler opens it by
    std::optional<std::string> dataType;  // "DataType": its data type
    bool raw = false;                     // no driver: documents reach the device unchanged
};

// An open printer. Calls follow the spooler's order: StartDoc, StartPage,
// Write..., EndPage, EndDoc, then Close (the destructor closes too). A
// document that was started and is not ended when the printer is closed is
// cancelled, so no job is ever left pending.
class CSpoolerPrinter {
public:
    virtual ~CSpoolerPrinter() = default;
    // Starts one RAW document named docName. false on failure.
    virtual bool StartDoc(const char* docName) = 0;
    // Starts one document of the MIME type given ("application/pdf"), which
    // the printer's driver converts. A spooler without drivers refuses it.
    virtual bool StartDocAs(const char* docName, const char* mimeType);
    virtual bool StartPage() = 0;
    // Sends len bytes of the document. false when the spooler refused them.
    virtual bool Write(const void* data, std::size_t len) = 0;
    virtual bool EndPage() = 0;
    // Ends the document; true only when the spooler accepted the whole job.
    virtual bool EndDoc() = 0;
    // Releases the printer (cancelling a document that was not ended).
    virtual bool Close() = 0;
};

class CSpooler {
public:
    virtual ~CSpooler() = default;
    // The installed printers in the list's own order. false when the list
    // cannot be read (then `out` is empty).
    virtual bool ListPrinters(std::vector<SpoolerPrinter>& out) = 0;
    // Opens the printer by its "Name"; null on failure. The caller owns the
    // result; destroying it closes the printer.
    virtual std::unique_ptr<CSpoolerPrinter> OpenPrinter(const std::string& name) = 0;

    // Why the calling thread's last failed spooler call failed (UTF-8, for
    // people; empty when none failed yet). Each failure overwrites it.
    static const std::string& LastError() { return t_lastError; }
    static void SetLastError(std::string why) { t_lastError = std::move(why); }

private:
    static inline thread_local std::string t_lastError;
};

inline bool CSpoolerPrinter::StartDocAs(const char*, const char* mimeType) {
    CSpooler::SetLastError(std::string("this spooler takes RAW documents only, not ") + mimeType);
    return false;
}
