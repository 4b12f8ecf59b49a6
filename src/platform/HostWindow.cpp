#include "platform/HostWindow.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

struct Window {
    HostWindowProc proc;
    std::multiset<std::thread::id> running;  // threads inside the handler now
};

struct Registry {
    std::mutex mutex;
    std::condition_variable idle;
    // Handles are numbers that are never reused, so a stale handle can never
    // reach a newer window.
    std::uintptr_t next = 0x10000;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
    std::map<std::string, UINT> messages;
    UINT nextMessage = 0xC000;
};

Registry& Reg() {
    static Registry* r = new Registry;  // lives to the end of the process
    return *r;
}

std::uintptr_t Key(HWND h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

}  // namespace

HWND CreateHostWindow(HostWindowProc proc) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    auto key = r.next;
    r.next += 0x10;
    auto w = std::make_shared<Window>();
    w->proc = std::move(proc);
    r.windows.emplace(key, std::move(w));
    return reinterpret_cast<HWND>(key);
}

BOOL DestroyHostWindow(HWND hWnd) {
    auto& r = Reg();
    std::unique_lock lock(r.mutex);
    auto it = r.windows.find(Key(hWnd));
    if (it == r.windows.end()) return FALSE;
    auto w = it->second;
    r.windows.erase(it);  // no new send reaches it from now on
    // A handler may destroy its own window: do not wait for ourselves.
    const auto self = std::this_thread::get_id();
    r.idle.wait(lock, [&] { return w->running.size() == w->running.count(self); });
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    return r.windows.count(Key(hWnd)) ? TRUE : FALSE;
}

UINT RegisterWindowMessageA(const char* name) {
    if (!name || !*name) return 0;
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    auto [it, added] = r.messages.emplace(name, r.nextMessage);
    if (added) ++r.nextMessage;
    return it->second;
}

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& r = Reg();
    std::shared_ptr<Window> w;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.windows.find(Key(hWnd));
        if (it == r.windows.end()) return 0;
        w = it->second;
        w->running.insert(std::this_thread::get_id());
    }
    LRESULT result = 0;
    try {
        result = w->proc ? w->proc(hWnd, msg, wParam, lParam) : 0;
    } catch (...) {
        // A host's exception must not unwind into the print worker.
        result = 0;
    }
    {
        std::lock_guard lock(r.mutex);
        w->running.erase(w->running.find(std::this_thread::get_id()));
    }
    r.idle.notify_all();
    return result;
}
