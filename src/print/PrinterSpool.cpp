#include "print/PrinterSpool.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "file/BufFile.h"
#include "platform/CupsSpooler.h"
#include "platform/Spooler.h"
#include "platform/WinFile.h"

namespace {

// The printer list's value buffers: a value must fit with its closing zero.
constexpr std::size_t kNameSize = 256;
constexpr std::size_t kDataTypeSize = 64;
// The file goes to the printer in pieces of this size; it is never loaded whole.
constexpr DWORD kTransferSize = 1024;

std::mutex g_spoolerLock;
std::shared_ptr<CSpooler> g_spooler;

// Upper case of the ASCII letters only: bytes of multi-byte characters
// (UTF-8 names) stay as they are.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

bool Fail(std::string why) {
    CSpooler::SetLastError(std::move(why));
    return false;
}

}  // namespace

std::shared_ptr<CSpooler> GetDefaultSpooler() {
    std::lock_guard<std::mutex> lock(g_spoolerLock);
    if (!g_spooler) g_spooler = std::make_shared<CCupsSpooler>();
    return g_spooler;
}

void SetDefaultSpooler(std::shared_ptr<CSpooler> spooler) {
    std::lock_guard<std::mutex> lock(g_spoolerLock);
    g_spooler = std::move(spooler);
}

int FindPrinter(std::string& printer) {
    // The wanted text is upper-cased first and stays so when nothing matches.
    printer = Upper(std::move(printer));
    std::vector<SpoolerPrinter> list;
    if (!GetDefaultSpooler()->ListPrinters(list)) return 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        std::string key = Upper(it->key);
        if (key.find(printer) != std::string::npos) {
            printer = std::move(key);
            return 1;
        }
    }
    return Fail("no printer whose name contains \"" + printer + "\"");
}

int ReadPrinterInfo(const char* printer, std::string& name, std::string& dataType) {
    name.clear();
    dataType.clear();
    if (!printer) return Fail("no printer given");
    std::vector<SpoolerPrinter> list;
    if (!GetDefaultSpooler()->ListPrinters(list)) return 0;
    auto it = std::find_if(list.rbegin(), list.rend(),
                           [&](const SpoolerPrinter& p) { return Upper(p.key) == printer; });
    if (it == list.rend()) return Fail(std::string("no printer named ") + printer);
    if (!it->name || it->name->size() >= kNameSize)
        return Fail("printer " + it->key + " has no usable \"Name\"");
    if (!it->dataType || it->dataType->size() >= kDataTypeSize) {
        return Fail("printer " + it->key + " has no usable \"DataType\"");
    }
    name = *it->name;
    dataType = *it->dataType;
    return 1;
}

int SpoolFile(const char* file, const char* printer) {
    if (!file || !printer) return Fail("no file or no printer given");
    CBufFile f;
    if (!f.OpenRead(file)) {
        return Fail(std::string("cannot open ") + file + ": " +
                    std::strerror(static_cast<int>(GetLastError())));
    }

    // The data type must exist but is not used: the job is always RAW.
    std::string name, dataType;
    if (!ReadPrinterInfo(printer, name, dataType)) return 0;
    std::unique_ptr<CSpoolerPrinter> prn = GetDefaultSpooler()->OpenPrinter(name);
    if (!prn) return 0;
    if (!prn->StartDoc(file)) {
        prn->Close();
        return 0;
    }
    if (!prn->StartPage()) {
        prn->EndDoc();
        prn->Close();
        return 0;
    }

    const std::uint64_t length = f.GetLength();
    const std::uint64_t pos = f.GetPosition();
    std::uint64_t remaining = length > pos ? length - pos : 0;
    BYTE buf[kTransferSize];
    while (remaining > 0) {
        DWORD got = f.Read(buf, static_cast<DWORD>(std::min<std::uint64_t>(remaining, kTransferSize)));
        if (got == 0) {
            // The file shrank or could not be read: close without ending, which
            // cancels the job, so no partial printout reaches the paper.
            Fail(std::string("cannot read ") + file + " to its end");
            prn->Close();
            return 0;
        }
        remaining -= got;
        if (!prn->Write(buf, got)) {
            prn->EndPage();
            prn->EndDoc();
            prn->Close();
            return 0;
        }
    }
    if (!prn->EndPage()) {
        prn->EndDoc();
        prn->Close();
        return 0;
    }
    if (!prn->EndDoc()) {
        prn->Close();
        return 0;
    }
    prn->Close();
    return 1;
}
