#include "Output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The temporaries the signal handlers remove. A slot's path is complete
// before its flag is set, and the flag is cleared before the path changes.
struct TempSlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX + 1]{};
};
constexpr int kSlots = 16;
TempSlot g_slots[kSlots];
std::mutex g_slotLock;  // between threads taking slots; the handlers do not take it

int TakeSlot(const std::string& path) {
    if (path.size() > PATH_MAX) return -1;
    std::lock_guard<std::mutex> g(g_slotLock);
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i].used.load()) continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].used.store(true);
        return i;
    }
    return -1;
}

void FreeSlot(int i) {
    if (i >= 0) g_slots[i].used.store(false);
}

extern "C" void RemoveTemporariesAndDie(int sig) {
    // Files first, then the folders they were in (a folder is only removed
    // once empty).
    for (auto& s : g_slots)
        if (s.used.load()) ::unlink(s.path);
    for (auto& s : g_slots)
        if (s.used.load()) ::rmdir(s.path);
    // SA_RESETHAND has put the default action back: the process ends of the
    // signal as it would have without us.
    ::raise(sig);
}

// "PATH: cannot create: reason", as every output failure is told.
std::string Reason(const std::string& path, const char* what, int err) {
    return path + ": " + what + ": " + std::strerror(err);
}

std::string DirOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void CliOutput::InstallSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            ::sigaction(sig, nullptr, &old);
            if (old.sa_handler == SIG_IGN) continue;  // started with nohup: stays ignored
            struct sigaction sa {};
            sa.sa_handler = RemoveTemporariesAndDie;
            sa.sa_flags = SA_RESETHAND;
            sigemptyset(&sa.sa_mask);
            ::sigaction(sig, &sa, nullptr);
        }
    });
}

CliOutput::~CliOutput() {
    Discard();
}

bool CliOutput::Open(const std::string& target, std::string& err) {
    Discard();
    m_target = target;
    m_committed = false;
    m_direct = false;
    InstallSignalHandlers();
    if (target.empty()) {
        err = "no output file given";
        return false;
    }
    if (target == "-") {
        m_direct = true;
        m_write = "/dev/stdout";
        m_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (m_fd < 0) err = Reason("standard output", "cannot write", errno);
        return m_fd >= 0;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        err = Reason(target, "cannot create", EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or FIFO is written as it is and never replaced or removed.
        m_direct = true;
        m_write = target;
        m_fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0) err = Reason(target, "cannot open", errno);
        return m_fd >= 0;
    }
    // Through a symbolic link the file it names is replaced, not the link.
    m_final = target;
    struct stat lst {};
    if (exists && ::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            m_final = real;
            std::free(real);
        }
    }
    std::string base = BaseOf(m_final);
    if (base.size() > 200) base.resize(200);  // the temporary's name must fit NAME_MAX
    std::string tmp = DirOf(m_final) + "/." + base + ".wfdprint-XXXXXX";
    m_fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        err = Reason(target, "cannot create", errno);
        return false;
    }
    m_write = tmp;
    m_slot = TakeSlot(tmp);
    return true;
}

bool CliOutput::Write(const void* p, std::size_t n, std::string& err) {
    const char* b = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::write(m_fd, b, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            err = Reason(m_target, "cannot write", w < 0 ? errno : ENOSPC);
            return false;
        }
        b += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool CliOutput::Commit(std::string& err) {
    if (m_fd < 0) {
        err = m_target + ": not open";
        return false;
    }
    if (m_direct) {
        const int rc = ::close(m_fd);
        m_fd = -1;
        if (rc != 0 && errno != EINTR) {
            err = Reason(m_target, "cannot write", errno);
            return false;
        }
        m_committed = true;
        return true;
    }
    // Permissions a new file would get, or those of the file it replaces.
    mode_t mode;
    struct stat st {};
    if (::stat(m_final.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 0777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int e = 0;
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0) e = errno;
    if (::close(m_fd) != 0 && !e && errno != EINTR) e = errno;
    m_fd = -1;
    if (!e && ::rename(m_write.c_str(), m_final.c_str()) != 0) e = errno;
    if (e) {
        err = Reason(m_target, "cannot write", e);
        Discard();
        return false;
    }
    m_committed = true;
    Release();
    return true;
}

void CliOutput::Discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_direct && !m_committed && !m_write.empty()) ::unlink(m_write.c_str());
    Release();
}

void CliOutput::Release() {
    FreeSlot(m_slot);
    m_slot = -1;
    m_write.clear();
}

namespace cli {

namespace {
sigset_t StopSignals() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&s, sig);
    return s;
}
}  // namespace

bool RemoveOnStopSignal(const std::string& path) {
    CliOutput::InstallSignalHandlers();
    return TakeSlot(path) >= 0;
}

void BlockStopSignals() {
    const sigset_t s = StopSignals();
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

int WaitStopSignal(int ms) {
    const sigset_t s = StopSignals();
    timespec t{ms / 1000, (ms % 1000) * 1000L * 1000L};
    const int sig = sigtimedwait(&s, nullptr, &t);
    return sig > 0 ? sig : 0;
}

JobWait::JobWait() {
    const sigset_t s = StopSignals();
    m_signals = ::signalfd(-1, &s, SFD_CLOEXEC | SFD_NONBLOCK);
    m_ended = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without either descriptor, Wait() falls back to the signal wait alone.
    if (m_signals < 0 || m_ended < 0) {
        if (m_signals >= 0) ::close(m_signals);
        if (m_ended >= 0) ::close(m_ended);
        m_signals = m_ended = -1;
    }
}

JobWait::~JobWait() {
    if (m_signals >= 0) ::close(m_signals);
    if (m_ended >= 0) ::close(m_ended);
}

void JobWait::Ended() {
    if (m_ended < 0) return;
    const std::uint64_t one = 1;
    while (::write(m_ended, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

int JobWait::Wait(int ms) {
    if (m_signals < 0) return WaitStopSignal(ms);
    pollfd fds[2] = {{m_signals, POLLIN, 0}, {m_ended, POLLIN, 0}};
    if (::poll(fds, 2, ms) <= 0) return 0;
    signalfd_siginfo info{};
    if ((fds[0].revents & POLLIN) &&
        ::read(m_signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        return static_cast<int>(info.ssi_signo);
    return (fds[1].revents & POLLIN) ? kEnded : 0;
}

}  // namespace cli
