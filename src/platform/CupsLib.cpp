/*
 * Loads the CUPS client library at run time and fills a CupsLib with a pointer for each function
 * in WFD_CUPS_FUNCTIONS, or with an error text and every pointer null. Cups() returns one
 * process-wide instance built on its first call, unless a living CupsLibOverride has published its
 * own instance.
 */
#include "platform/CupsLib.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<const CupsLib*> g_override{nullptr};

}  // namespace

CupsLib::CupsLib(const char* file) {
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = std::string("cannot load the CUPS library ") + file + ": " + (why ? why : "unknown reason");
        return;
    }
    auto resolve = [&](const char* name, auto& fn) {
        // After the first failure the remaining names are skipped, so error names the first
        // function that did not resolve.
        if (!error.empty()) return;
        ::dlerror();
        void* sym = ::dlsym(handle, name);
        if (!sym) {
            const char* why = ::dlerror();
            error = std::string("cannot use the CUPS library ") + file + ": " +
                    (why ? why : std::string("no function ") + name);
            return;
        }
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    };
#define WFD_CUPS_RESOLVE(f) resolve(#f, f);
    WFD_CUPS_FUNCTIONS(WFD_CUPS_RESOLVE)
#undef WFD_CUPS_RESOLVE
    if (!error.empty()) {
        // All or nothing: a caller checks `error` alone.
#define WFD_CUPS_CLEAR(f) f = nullptr;
        WFD_CUPS_FUNCTIONS(WFD_CUPS_CLEAR)
#undef WFD_CUPS_CLEAR
    }
}

const CupsLib& Cups() {
    if (const CupsLib* lib = g_override.load(std::memory_order_acquire)) return *lib;
    // Built once, on the first call that finds no override; C++ guarantees one initialization even
    // with concurrent first calls.
    static const CupsLib lib(CupsLib::kFile);
    return lib;
}

CupsLibOverride::CupsLibOverride(const char* file) : m_lib(file) {
    g_override.store(&m_lib, std::memory_order_release);
}

CupsLibOverride::~CupsLibOverride() {
    g_override.store(nullptr, std::memory_order_release);
}
