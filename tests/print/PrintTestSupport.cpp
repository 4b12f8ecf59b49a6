/*
 * TestHost, Gate and ScriptedRODAVEvo are what the print tests drive the manager with. TestHost's
 * window stores every message under a lock and wakes anyone in WaitFor. A held scripted job waits
 * in a Gate until the test opens it or the job's stop event is signalled. ScriptedRODAVEvo::Print
 * first records a copy of the task. It then runs the test's `job` if one is set; otherwise it
 * holds `holdFile` at the gate and fails `failFiles`.
 */
#include "PrintTestSupport.h"

#include <chrono>
#include <thread>

#include "platform/Gbk.h"

namespace wfdtest {

void PrintTo(const StatusMsg& m, std::ostream* os) {
    *os << "{" << m.code << ", \"" << GbkToUtf8(m.text) << "\"}";
}

StatusMsg Msg(WPARAM code, const char* utf8) {
    return {code, Utf8ToGbk(utf8)};
}

TestHost::TestHost() {
    // Any message other than this registered one is recorded as "unexpected message", so a test
    // comparing Messages() fails on it.
    const UINT status = RegisterWindowMessageA("$TQRM_PRINTER_INFO$");
    m_hWnd = CreateHostWindow([this, status](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        // lp is read as a C string only for the status message, and its text is copied into the
        // record before the handler returns.
        StatusMsg m{wp, msg == status ? reinterpret_cast<const char*>(lp) : "unexpected message"};
        {
            std::lock_guard l(m_lock);
            m_msgs.push_back(m);
            m_cond.notify_all();
        }
        // onMessage runs after the lock is released, so a handler may call Messages() or stop the
        // manager without deadlocking on m_lock.
        if (onMessage) onMessage(m);
        return 0;
    });
}

TestHost::~TestHost() {
    Close();
}

void TestHost::Close() {
    DestroyHostWindow(m_hWnd);
}

std::vector<StatusMsg> TestHost::Messages() const {
    std::lock_guard l(m_lock);
    return m_msgs;
}

bool TestHost::WaitFor(const StatusMsg& m) const {
    std::unique_lock l(m_lock);
    // Bounded to 20 seconds, false on timeout; the predicate scans every recorded message, so one
    // that arrived before the call also counts.
    return m_cond.wait_for(l, std::chrono::seconds(20), [&] {
        for (const auto& x : m_msgs)
            if (x == m) return true;
        return false;
    });
}

bool Gate::Pass(CEvent* stop) {
    std::unique_lock l(m_lock);
    ++m_entered;
    m_cond.notify_all();
    // Open wins over a stop signalled at the same time; the event cannot wake the condition
    // variable, so it is polled every millisecond.
    for (;;) {
        if (m_open) return false;
        if (stop && stop->Lock(0)) return true;
        m_cond.wait_for(l, std::chrono::milliseconds(1));
    }
}

void Gate::WaitEntered(int n) {
    std::unique_lock l(m_lock);
    m_cond.wait(l, [&] { return m_entered >= n; });
}

void Gate::Open() {
    std::lock_guard l(m_lock);
    m_open = true;
    m_cond.notify_all();
}

void Gate::NoteAbandoned(bool b) {
    std::lock_guard l(m_lock);
    m_abandoned = b;
}

bool Gate::SawAbandoned() const {
    std::lock_guard l(m_lock);
    return m_abandoned;
}

std::vector<RODAVEvoINFO> ScriptedRODAVEvo::Jobs() const {
    std::lock_guard l(m_lock);
    return m_jobs;
}

std::vector<std::string> ScriptedRODAVEvo::JobFiles() const {
    std::vector<std::string> files;
    for (const auto& j : Jobs()) files.emplace_back(j.szFile);
    return files;
}

// The copy is taken before any wait, so held, stopped and failing tasks all show in Jobs().
int ScriptedRODAVEvo::Print(const RODAVEvoINFO* pInfo) {
    {
        std::lock_guard l(m_lock);
        m_jobs.push_back(*pInfo);
    }
    if (job) return job(*pInfo, JobStopEvent());
    const std::string file = pInfo->szFile;
    if (file == holdFile) {
        // Only what is taken now may be used after a wait: the manager may
        // be gone by then.
        std::shared_ptr<Gate> g = gate;
        bool stopped = g->Pass(holdHonoursStop ? &JobStopEvent() : nullptr);
        // The gate was copied above, so noting the abandonment stays valid even if the manager was
        // destroyed during the wait.
        if (WorkerAbandoned()) {
            g->NoteAbandoned(true);
            return 0;
        }
        if (stopped) return 0;
    }
    // A failFiles entry returns 0, which the tests show yields no done message for that file.
    return failFiles.count(file) ? 0 : 1;
}

}  // namespace wfdtest
