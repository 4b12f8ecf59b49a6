// The CUPS client functions the spooler calls, taken from the client library
// when the first spooler call needs them. The library pulls some thirty others
// in (TLS, Kerberos, D-Bus, ...) whose loading costs every run a few
// milliseconds: commands that never spool never pay it.
//
// Internal to the platform layer: the spooler and its tests.
#pragma once

#include <cups/cups.h>

#include <string>

// Every function the spooler calls, by its CUPS name.
#define WFD_CUPS_FUNCTIONS(X) \
    X(cupsCancelJob2)         \
    X(cupsCreateJob)          \
    X(cupsDoRequest)          \
    X(cupsEncryption)         \
    X(cupsFinishDocument)     \
    X(cupsLastError)          \
    X(cupsLastErrorString)    \
    X(cupsServer)             \
    X(cupsStartDocument)      \
    X(cupsUser)               \
    X(cupsWriteRequestData)   \
    X(httpAssembleURIf)       \
    X(httpClose)              \
    X(httpConnect2)           \
    X(httpError)              \
    X(httpReconnect2)         \
    X(ippAddString)           \
    X(ippAddStrings)          \
    X(ippDelete)              \
    X(ippFindAttribute)       \
    X(ippFirstAttribute)      \
    X(ippGetCount)            \
    X(ippGetGroupTag)         \
    X(ippGetInteger)          \
    X(ippGetName)             \
    X(ippGetString)           \
    X(ippNewRequest)          \
    X(ippNextAttribute)       \
    X(ippPort)

struct CupsLib {
    static constexpr const char* kFile = "libcups.so.2";

    // Loads `file` and resolves every function. The library stays loaded for
    // the life of the process (its functions may be in use on any thread).
    explicit CupsLib(const char* file);
    CupsLib(const CupsLib&) = delete;
    CupsLib& operator=(const CupsLib&) = delete;

    // Empty when every function resolved; else why not, naming the library
    // and the loader's reason, and the functions are all null.
    std::string error;

#define WFD_CUPS_MEMBER(f) decltype(&::f) f = nullptr;
    WFD_CUPS_FUNCTIONS(WFD_CUPS_MEMBER)
#undef WFD_CUPS_MEMBER
};

// The functions the spooler uses: CupsLib::kFile, loaded by the first call
// (once per process, whichever thread comes first).
const CupsLib& Cups();

// For tests: while one lives, Cups() is the library loaded from `file` (one
// that is missing, or that lacks the functions). Create it before, and destroy
// it after, every spooler object it is meant for; one at a time.
class CupsLibOverride {
public:
    explicit CupsLibOverride(const char* file);
    ~CupsLibOverride();
    CupsLibOverride(const CupsLibOverride&) = delete;
    CupsLibOverride& operator=(const CupsLibOverride&) = delete;

private:
    CupsLib m_lib;
};
