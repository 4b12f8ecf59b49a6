// A test host window that records status messages, and a print manager whose
// job is scripted by the test.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/HostWindow.h"
#include "print/RODAVEvo.h"
#include "support/TestSupport.h"

namespace wfdtest {

// One status message: code and GBK text.
struct StatusMsg {
    WPARAM code;
    std::string text;
    bool operator==(const StatusMsg&) const = default;
};
void PrintTo(const StatusMsg& m, std::ostream* os);  // shown in UTF-8
// The message with `utf8` converted to GBK.
StatusMsg Msg(WPARAM code, const char* utf8);

class TestHost {
public:
    TestHost();
    ~TestHost();
    HWND hWnd() const { return m_hWnd; }
    // Destroys the window; what it received stays readable.
    void Close();
    std::vector<StatusMsg> Messages() const;
    // Called with each message after it is recorded, on the sending thread.
    std::function<void(const StatusMsg&)> onMessage;
    // Waits (bounded) until a message equal to `m` has arrived.
    bool WaitFor(const StatusMsg& m) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cond;
    std::vector<StatusMsg> m_msgs;
    HWND m_hWnd;
};

// Where a scripted job may be held. Shared, so that a job given up with its
// worker can still use it after the manager is gone.
class Gate {
public:
    // Called by the job: counts its entry, then waits until Open() or, when
    // `stop` is given, until it is signalled. TRUE when stopped.
    bool Pass(CEvent* stop);
    void WaitEntered(int n);
    void Open();
    void NoteAbandoned(bool b);
    bool SawAbandoned() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cond;
    int m_entered = 0;
    bool m_open = false;
    bool m_abandoned = false;
};

class ScriptedRODAVEvo : public CRODAVEvo {
public:
    using CRODAVEvo::Print;
    using CRODAVEvo::RunningWorkers;
    using CRODAVEvo::SetStopLimit;
    ~ScriptedRODAVEvo() override { StopAll(); }

    // Set before the worker starts.
    std::string holdFile;                                  // its job waits at `gate`
    bool holdHonoursStop = true;                           // the held job ends on StopCur/StopAll
    std::set<std::string> failFiles;                       // their jobs fail
    std::function<int(const RODAVEvoINFO&, CEvent&)> job;  // replaces the above when set
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    // Copies of the tasks the job was given, in order.
    std::vector<RODAVEvoINFO> Jobs() const;
    std::vector<std::string> JobFiles() const;

protected:
    int Print(const RODAVEvoINFO* pInfo) override;

private:
    mutable std::mutex m_lock;
    std::vector<RODAVEvoINFO> m_jobs;
};

}  // namespace wfdtest
