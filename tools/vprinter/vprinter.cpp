// vprinter: the virtual LQ-300. It listens on a loopback TCP port like the raw
// port of a network print server and stores the bytes of every connection as
// one job file (job-0001.prn, job-0002.prn, ...) in the output directory.
//
// A job file appears under its final name only when the connection has ended,
// and the connection is closed only after that, so a sender that waits for the
// printer to close (the CUPS socket backend does) finds the whole file there.
// With --preview each job is also rendered to job-NNNN.pdf beside it, after
// the connection has been closed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "preview/PreviewPage.h"

namespace {

struct Options {
    long port = -1;
    std::string out;
    std::string portFile;
    bool preview = false;
};

constexpr int kMaxJobNumber = 9999;
constexpr size_t kChunk = 65536;

void Usage(FILE* f) {
    std::fprintf(f,
                 "Usage: vprinter --port PORT --out DIR [--port-file FILE] [--preview]\n"
                 "\n"
                 "The virtual LQ-300: listens on 127.0.0.1:PORT and stores the bytes of each\n"
                 "connection as one job file DIR/job-0001.prn, job-0002.prn, ... (existing job\n"
                 "files are never overwritten). Logs one line per job (file, bytes, duration)\n"
                 "on standard output. Stops on SIGTERM or SIGINT.\n"
                 "\n"
                 "  --port PORT       TCP port on 127.0.0.1; 0 picks a free port\n"
                 "  --out DIR         existing directory for the job files\n"
                 "  --port-file FILE  write the port actually used to FILE (atomically)\n"
                 "  --preview         also render each job to DIR/job-NNNN.pdf (a picture of\n"
                 "                    what the LQ-300 would print), logged as its own line\n"
                 "  --help            show this text\n");
}

bool ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            std::exit(0);
        }
        if (a == "--preview") {
            o.preview = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vprinter: %s needs a value\n", a.c_str());
            return false;
        }
        const char* v = argv[++i];
        if (a == "--port") {
            char* end = nullptr;
            errno = 0;
            o.port = std::strtol(v, &end, 10);
            if (errno || end == v || *end || o.port < 0 || o.port > 65535) {
                std::fprintf(stderr, "vprinter: bad port '%s'\n", v);
                return false;
            }
        } else if (a == "--out") {
            o.out = v;
        } else if (a == "--port-file") {
            o.portFile = v;
        } else {
            std::fprintf(stderr, "vprinter: unknown option '%s'\n", a.c_str());
            return false;
        }
    }
    if (o.port < 0 || o.out.empty()) {
        std::fprintf(stderr, "vprinter: --port and --out are required\n");
        return false;
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool WriteAllFd(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Writes the port to FILE through a temporary name, so a reader never sees a
// partial number.
bool WritePortFile(const std::string& file, unsigned port) {
    std::string tmp = file + ".tmp";
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return false;
    std::string text = std::to_string(port) + "\n";
    if (!WriteAllFd(fd.get(), text.data(), text.size())) return false;
    return ::rename(tmp.c_str(), file.c_str()) == 0;
}

std::string JobName(int n, const char* ext = "prn") {
    char name[32];
    std::snprintf(name, sizeof name, "job-%04d.%s", n, ext);
    return name;
}

// Creates the next free job's temporary file; returns its number or 0.
int CreateJobFile(const std::string& dir, int& next, Fd& out) {
    for (; next <= kMaxJobNumber; ++next) {
        std::string final = dir + "/" + JobName(next);
        if (::access(final.c_str(), F_OK) == 0) continue;
        std::string part = final + ".part";
        int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return 0;
        }
        out.reset(fd);
        return next++;
    }
    return 0;
}

// Renders job n of dir to job-NNNN.pdf (through a temporary name). A job
// that cannot be rendered is reported and does not stop the printer.
void PreviewJob(const std::string& dir, int n) {
    const std::string prn = dir + "/" + JobName(n), pdf = dir + "/" + JobName(n, "pdf");
    const std::string part = pdf + ".part";
    std::vector<unsigned char> bytes;
    {
        Fd fd(::open(prn.c_str(), O_RDONLY | O_CLOEXEC));
        static char buf[kChunk];
        for (ssize_t r; fd.get() >= 0 && (r = ::read(fd.get(), buf, sizeof buf)) != 0;) {
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) break;
            bytes.insert(bytes.end(), buf, buf + r);
        }
    }
    const CEscpPrintout printout = InterpretEscp(std::move(bytes));
    for (const auto& w : printout.WarningLines())
        std::fprintf(stderr, "vprinter: %s: warning: %s\n", JobName(n).c_str(), w.c_str());
    std::string err;
    if (!preview::WritePdf(printout, QString::fromStdString(part), {}, err) ||
        ::rename(part.c_str(), pdf.c_str()) != 0) {
        if (err.empty()) err = pdf + ": " + std::strerror(errno);
        std::fprintf(stderr, "vprinter: no preview of %s: %s\n", JobName(n).c_str(), err.c_str());
        ::unlink(part.c_str());
        return;
    }
    std::printf("%s %d page%s\n", JobName(n, "pdf").c_str(), printout.PageCount(),
                printout.PageCount() == 1 ? "" : "s");
    std::fflush(stdout);
}

// Receives one connection into one job file. Returns false on a local error
// (the job file could not be written); sets `stop` when a signal arrived.
// *pnJob is the number of the job stored.
bool ReceiveJob(int conn, int sigfd, const std::string& dir, int& next, bool& stop, int* pnJob) {
    auto t0 = std::chrono::steady_clock::now();
    Fd file;
    int n = CreateJobFile(dir, next, file);
    if (!n) {
        std::fprintf(stderr, "vprinter: cannot create a job file in %s: %s\n", dir.c_str(),
                     next > kMaxJobNumber ? "all job numbers are taken" : std::strerror(errno));
        return false;
    }
    std::string final = dir + "/" + JobName(n);
    std::string part = final + ".part";

    static char buf[kChunk];
    unsigned long long total = 0;
    bool ok = true;
    while (!stop) {
        pollfd p[2] = {{conn, POLLIN, 0}, {sigfd, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (p[1].revents & POLLIN) stop = true;  // keep what arrived, then end
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t r = ::recv(conn, buf, sizeof buf, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "vprinter: %s: receive failed: %s\n", JobName(n).c_str(),
                         std::strerror(errno));
            break;  // what arrived is still the job
        }
        if (r == 0) break;
        if (!WriteAllFd(file.get(), buf, static_cast<size_t>(r))) {
            std::fprintf(stderr, "vprinter: cannot write %s: %s\n", part.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        total += static_cast<unsigned long long>(r);
    }
    if (!ok || ::fsync(file.get()) != 0 || ::rename(part.c_str(), final.c_str()) != 0) {
        if (ok) std::fprintf(stderr, "vprinter: cannot store %s: %s\n", final.c_str(), std::strerror(errno));
        ::unlink(part.c_str());
        return false;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s %llu bytes %.3f s\n", JobName(n).c_str(), total, secs);
    std::fflush(stdout);
    *pnJob = n;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        Usage(stderr);
        return 2;
    }
    if (o.preview) preview::EnsurePreviewGui();
    if (::access(o.out.c_str(), W_OK | X_OK) != 0) {
        std::fprintf(stderr, "vprinter: output directory %s: %s\n", o.out.c_str(), std::strerror(errno));
        return 1;
    }

    // Signals arrive as readable data, so a stop request is seen between and
    // during jobs alike.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    Fd sigfd(::signalfd(-1, &mask, SFD_CLOEXEC));

    Fd lsn(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int one = 1;
    ::setsockopt(lsn.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(o.port));
    socklen_t len = sizeof addr;
    if (sigfd.get() < 0 || lsn.get() < 0 ||
        ::bind(lsn.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(lsn.get(), 8) != 0 ||
        ::getsockname(lsn.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::fprintf(stderr, "vprinter: cannot listen on 127.0.0.1:%ld: %s\n", o.port, std::strerror(errno));
        return 1;
    }
    unsigned port = ntohs(addr.sin_port);
    if (!o.portFile.empty() && !WritePortFile(o.portFile, port)) {
        std::fprintf(stderr, "vprinter: cannot write %s: %s\n", o.portFile.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("vprinter: listening on 127.0.0.1:%u, jobs in %s\n", port, o.out.c_str());
    std::fflush(stdout);

    int next = 1;
    bool stop = false;
    while (!stop) {
        pollfd p[2] = {{lsn.get(), POLLIN, 0}, {sigfd.get(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "vprinter: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        if (p[1].revents & POLLIN) break;
        if (!(p[0].revents & POLLIN)) continue;
        int job = 0;
        {
            Fd conn(::accept4(lsn.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (conn.get() < 0) continue;
            if (!ReceiveJob(conn.get(), sigfd.get(), o.out, next, stop, &job)) return 1;
        }
        if (o.preview) PreviewJob(o.out, job);
    }
    std::printf("vprinter: stopped\n");
    return 0;
}
