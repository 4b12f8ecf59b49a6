/*
 * Implements the CUPS spooler. ListPrinters and OpenPrinter each open their own scheduler
 * connection through Connect, and an opened printer keeps that connection for one job. A
 * CCupsPrinter moves from kOpen through kStarted and kEnded to kClosed. StartDocAs creates the job
 * and opens its document, and Write streams bytes into the open request. EndDoc finishes or
 * cancels the document, then polls the job until it settles or the delivery limit passes. Failures
 * record their reason through CSpooler::SetLastError, and Cancel works on a fresh connection while
 * keeping that reason.
 */
#include "platform/CupsSpooler.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/CupsLib.h"

namespace {

// Deleters that release CUPS handles through the loaded library's own functions, since unique_ptr
// needs a callable deleter type.
struct HttpClose {
    void operator()(http_t* h) const { Cups().httpClose(h); }
};
struct IppDelete {
    void operator()(ipp_t* p) const { Cups().ippDelete(p); }
};
using HttpPtr = std::unique_ptr<http_t, HttpClose>;
using IppPtr = std::unique_ptr<ipp_t, IppDelete>;

// Bounds both httpReconnect2 and the probe's poll in ConnectError; kPollInterval is the pause
// between job queries, so a 30000 ms delivery limit allows at most about 600 rounds.
constexpr int kConnectTimeoutMs = 10000;
constexpr std::chrono::milliseconds kPollInterval{50};

HttpPtr Connect(const std::string& server);
std::string ServerText(const std::string& server);
IppPtr DoRequest(http_t* http, ipp_t* request);
bool RequestFailed(const IppPtr& response);
std::string PrinterUri(const char* resourceFormat, const std::string& nameOrId);

// One job on one scheduler connection; the destructor closes, which cancels a job that was created
// but neither finished nor cancelled.
class CCupsPrinter final : public CSpoolerPrinter {
public:
    CCupsPrinter(HttpPtr http, std::string name, std::string server, std::chrono::milliseconds deliveryLimit)
        : m_http(std::move(http)),
          m_name(std::move(name)),
          m_server(std::move(server)),
          m_deliveryLimit(deliveryLimit) {}
    ~CCupsPrinter() override { Close(); }

    // StartDoc sends the bytes unconverted as CUPS_FORMAT_RAW; StartDocAs names a MIME type the
    // queue's filters convert.
    bool StartDoc(const char* docName) override { return StartDocAs(docName, CUPS_FORMAT_RAW); }
    bool StartDocAs(const char* docName, const char* mimeType) override;
    // Pages have no CUPS counterpart: StartPage and EndPage only report whether a document is
    // under way.
    bool StartPage() override { return m_state == State::kStarted; }
    bool Write(const void* data, std::size_t len) override;
    bool EndPage() override { return m_state == State::kStarted; }
    bool EndDoc() override;
    bool Close() override;

private:
    // kOpen allows StartDocAs; kStarted allows Write and EndDoc; kEnded follows EndDoc or a failed
    // document start and refuses another document; kClosed is final.
    enum class State { kOpen, kStarted, kEnded, kClosed };

    // Waits until the job is done, has failed or is stuck; cancels a stuck one.
    bool WatchJob();
    // Cancels the job on a connection of its own: the document's connection may
    // be in the middle of a request that failed.
    void Cancel();
    std::string JobText() const { return "job " + std::to_string(m_jobId) + " on " + m_name; }

    HttpPtr m_http;
    const std::string m_name;
    const std::string m_server;
    const std::chrono::milliseconds m_deliveryLimit;
    State m_state = State::kOpen;
    // The scheduler's id for the job; 0 or below means no job was created, and Cancel then sends
    // nothing.
    int m_jobId = 0;
    bool m_jobOpen = false;      // created, neither finished nor cancelled
    bool m_writeFailed = false;  // the document lacks data: never finish it
    bool m_hasData = false;      // some bytes were sent
};

// The scheduler's host (or socket path) and port, from CUPS_SERVER's form.
void SplitServer(const std::string& server, std::string& host, int& port) {
    // An empty server takes cupsServer()'s current choice. The port starts at ippPort() and is
    // replaced only by an all-digit suffix after the last colon. "printhost:8631" gives host
    // "printhost" and port 8631, while "printhost:" keeps the whole text as the host with the
    // default port.
    const CupsLib& cups = Cups();
    host = server.empty() ? cups.cupsServer() : server;
    port = cups.ippPort();
    // A socket path starts with '/' and carries no port.
    if (!host.empty() && host[0] != '/') {
        auto colon = host.rfind(':');
        if (colon != std::string::npos && colon + 1 < host.size() &&
            host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
            port = std::atoi(host.c_str() + colon + 1);
            host.erase(colon);
        }
    }
}

// Why a connection to the scheduler fails, as the system says it: CUPS
// reports every failed connect as a host that is down. 0 when the probe
// connects after all.
int ConnectError(const std::string& host, int port) {
    // Probes one address with a non-blocking connect so the wait stays bounded by
    // kConnectTimeoutMs; returns 0 on success, else the errno of the failure.
    auto tryConnect = [](int family, const sockaddr* addr, socklen_t len) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return errno;
        int err = 0;
        if (::connect(fd, addr, len) != 0) {
            err = errno;
            // While the connect is in progress, the code waits for writability, and then SO_ERROR
            // gives 0 or the reason. A poll that times out or fails is reported as ETIMEDOUT.
            if (err == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, kConnectTimeoutMs) <= 0) {
                    err = ETIMEDOUT;
                } else {
                    socklen_t n = sizeof err;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n) != 0) err = errno;
                }
            }
        }
        ::close(fd);
        return err;
    };
    if (!host.empty() && host[0] == '/') {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // sun_path needs room for the terminating zero, which the memcpy below copies too.
        if (host.size() >= sizeof a.sun_path) return ENAMETOOLONG;
        std::memcpy(a.sun_path, host.c_str(), host.size() + 1);
        return tryConnect(AF_UNIX, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // A name that does not resolve is reported as an unreachable host.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return EHOSTUNREACH;
    int err = EHOSTUNREACH;
    // Tries each resolved address in turn and stops at the first that connects; the result is then
    // 0, otherwise the last address's error.
    for (addrinfo* ai = list; ai && err; ai = ai->ai_next)
        err = tryConnect(ai->ai_family, ai->ai_addr, ai->ai_addrlen);
    ::freeaddrinfo(list);
    return err;
}

// Every spooler operation starts here, so that without the CUPS library each
// fails as one that cannot reach the scheduler.
HttpPtr Connect(const std::string& server) {
    const CupsLib& cups = Cups();
    // Checked on every call, so with a library that failed to load, each operation fails here and
    // reports the loader's reason.
    if (!cups.error.empty()) {
        CSpooler::SetLastError(cups.error);
        return nullptr;
    }
    std::string host;
    int port = 0;
    SplitServer(server, host, port);
    // Connect in a second step: a failed httpConnect2 leaves no reason behind.
    HttpPtr http(
        cups.httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cups.cupsEncryption(), 1, 0, nullptr));
    if (!http) {
        CSpooler::SetLastError("cannot find the print scheduler " + ServerText(server) + ": " +
                               cups.cupsLastErrorString());
        return http;
    }
    // httpReconnect2 does the actual connect, bounded by kConnectTimeoutMs, and returns nonzero on
    // failure.
    if (cups.httpReconnect2(http.get(), kConnectTimeoutMs, nullptr) != 0) {
        int err = ConnectError(host, port);
        // The probe supplies the system's reason. If it connects after all, httpError's code is
        // used, and if that is 0 too, the text falls back to cupsLastErrorString.
        if (!err) err = cups.httpError(http.get());
        CSpooler::SetLastError("cannot connect to the print scheduler at " + ServerText(server) + ": " +
                               (err ? std::strerror(err) : cups.cupsLastErrorString()));
        http.reset();
    }
    return http;
}

// The scheduler as people name it: its socket, or host:port.
std::string ServerText(const std::string& server) {
    std::string host;
    int port = 0;
    SplitServer(server, host, port);
    // For example "printhost:631", or a socket path returned as is.
    return !host.empty() && host[0] == '/' ? host : host + ":" + std::to_string(port);
}

// Sends the request (cupsDoRequest frees it) and returns the response, null
// when there is none.
IppPtr DoRequest(http_t* http, ipp_t* request) {
    // The response, if any, is owned by the IppPtr; "/" is the scheduler's root resource.
    return IppPtr(Cups().cupsDoRequest(http, request, "/"));
}

bool RequestFailed(const IppPtr& response) {
    // A null response, or any status above IPP_STATUS_OK_CONFLICTING, counts as failure; the
    // status is the one cupsLastError kept from the latest request on this thread.
    return !response || Cups().cupsLastError() > IPP_STATUS_OK_CONFLICTING;
}

std::string PrinterUri(const char* resourceFormat, const std::string& nameOrId) {
    const CupsLib& cups = Cups();
    char uri[HTTP_MAX_URI];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups.ippPort(),
                          resourceFormat, nameOrId.c_str());
    return uri;
}

bool CCupsPrinter::StartDocAs(const char* docName, const char* mimeType) {
    const CupsLib& cups = Cups();
    // A printer takes at most one document: any state but kOpen, including kEnded after a finished
    // document, is refused.
    if (m_state != State::kOpen) {
        CSpooler::SetLastError("a document is already under way on " + m_name);
        return false;
    }
    const char* title = docName ? docName : "";
    // No job options are sent, and the title is docName or an empty text for null. An id of 0 or
    // less means the scheduler refused the job.
    m_jobId = cups.cupsCreateJob(m_http.get(), m_name.c_str(), title, 0, nullptr);
    if (m_jobId <= 0) {
        CSpooler::SetLastError("printer " + m_name + " refused a new job: " + cups.cupsLastErrorString());
        return false;
    }
    // From here on the job exists, so a failure or a Close must cancel it.
    m_jobOpen = true;
    m_state = State::kStarted;
    // HTTP_STATUS_CONTINUE means the document request is open and waits for the data that Write
    // sends.
    if (cups.cupsStartDocument(m_http.get(), m_name.c_str(), m_jobId, title, mimeType, 1) !=
        HTTP_STATUS_CONTINUE) {
        CSpooler::SetLastError("cannot start the document of " + JobText() + ": " +
                               cups.cupsLastErrorString());
        // Cancel clears m_jobOpen; kEnded then makes Write and EndDoc refuse, while Close still
        // works.
        Cancel();
        m_state = State::kEnded;
        return false;
    }
    return true;
}

bool CCupsPrinter::Write(const void* data, std::size_t len) {
    if (m_state != State::kStarted || m_writeFailed) return false;
    // An empty write succeeds without a call to the scheduler and does not count as data.
    if (len == 0) return true;
    if (Cups().cupsWriteRequestData(m_http.get(), static_cast<const char*>(data), len) !=
        HTTP_STATUS_CONTINUE) {
        // After a failed write, later writes are refused and EndDoc cancels rather than finishing,
        // as the document is missing bytes.
        m_writeFailed = true;
        CSpooler::SetLastError("the scheduler refused data of " + JobText() + ": " +
                               Cups().cupsLastErrorString());
        return false;
    }
    m_hasData = true;
    return true;
}

bool CCupsPrinter::EndDoc() {
    if (m_state != State::kStarted) return false;
    // kEnded is set first, so EndDoc does its work once whatever the outcome.
    m_state = State::kEnded;
    if (m_writeFailed) {
        // A printout with a gap would come out as garbage: cancel it instead.
        Cancel();
        return false;
    }
    if (!m_hasData) {
        // The scheduler refuses an empty document, and an empty printout has
        // nothing to deliver: the job ends here, done, without reaching the printer.
        Cancel();
        return true;
    }
    // Closes the document request and returns the scheduler's status; successful-ok and its
    // variants up to IPP_STATUS_OK_CONFLICTING pass.
    ipp_status_t st = Cups().cupsFinishDocument(m_http.get(), m_name.c_str());
    if (st > IPP_STATUS_OK_CONFLICTING) {
        CSpooler::SetLastError("the scheduler did not take " + JobText() + ": " +
                               Cups().cupsLastErrorString());
        Cancel();
        return false;
    }
    // The job now belongs to the scheduler: Close no longer cancels it, though WatchJob still
    // cancels a stuck one itself.
    m_jobOpen = false;
    return WatchJob();
}

bool CCupsPrinter::WatchJob() {
    const CupsLib& cups = Cups();
    // Both URIs are built once, before the polling loop.
    const std::string jobUri = PrinterUri("/jobs/%s", std::to_string(m_jobId));
    const std::string printerUri = PrinterUri("/printers/%s", m_name);
    // The limit counts from the finished document on the steady clock; with the default 30000 ms,
    // a job still on its way after 30 s is reported as accepted.
    const auto deadline = std::chrono::steady_clock::now() + m_deliveryLimit;
    for (;;) {
        static const char* const kJobAttrs[] = {"job-state", "job-printer-state-message"};
        ipp_t* rq = cups.ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        cups.ippAddString(rq, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.c_str());
        cups.ippAddString(rq, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                          cups.cupsUser());
        cups.ippAddStrings(rq, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                           kJobAttrs);
        IppPtr job = DoRequest(m_http.get(), rq);
        // Checked before RequestFailed, which would count this not-found status as a failure.
        if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
            return true;  // finished and already forgotten
        if (RequestFailed(job)) {
            CSpooler::SetLastError("lost track of " + JobText() + ": " + cups.cupsLastErrorString());
            Cancel();
            return false;
        }
        ipp_attribute_t* a = cups.ippFindAttribute(job.get(), "job-state", IPP_TAG_ENUM);
        // A response without job-state counts as pending, so the job is polled again.
        auto state = a ? static_cast<ipp_jstate_t>(cups.ippGetInteger(a, 0)) : IPP_JSTATE_PENDING;
        ipp_attribute_t* m = cups.ippFindAttribute(job.get(), "job-printer-state-message", IPP_TAG_TEXT);
        // A non-empty printer state message is appended in parentheses to any failure text set
        // below.
        std::string why = m && cups.ippGetString(m, 0, nullptr) && *cups.ippGetString(m, 0, nullptr)
                              ? std::string(" (") + cups.ippGetString(m, 0, nullptr) + ")"
                              : std::string();
        // Completed succeeds. Cancelled or aborted jobs have already ended and need no cancel.
        // Held and stopped jobs are cancelled so they do not linger. Pending also checks the
        // printer, and other states, such as processing, keep polling.
        switch (state) {
            case IPP_JSTATE_COMPLETED:
                return true;
            case IPP_JSTATE_CANCELED:
            case IPP_JSTATE_ABORTED:
                CSpooler::SetLastError(
                    JobText() + (state == IPP_JSTATE_ABORTED ? " was aborted" : " was cancelled") + why);
                return false;
            case IPP_JSTATE_HELD:
            case IPP_JSTATE_STOPPED:
                CSpooler::SetLastError(JobText() + (state == IPP_JSTATE_HELD ? " is held" : " is stopped") +
                                       why + "; cancelled");
                Cancel();
                return false;
            // A pending job behind a stopped printer would wait indefinitely, so the printer's
            // state decides; a failed printer query is ignored and polling goes on.
            case IPP_JSTATE_PENDING: {
                static const char* const kPrinterAttrs[] = {"printer-state"};
                ipp_t* prq = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
                cups.ippAddString(prq, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                                  printerUri.c_str());
                cups.ippAddStrings(prq, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1,
                                   nullptr, kPrinterAttrs);
                IppPtr prn = DoRequest(m_http.get(), prq);
                ipp_attribute_t* ps = RequestFailed(prn)
                                          ? nullptr
                                          : cups.ippFindAttribute(prn.get(), "printer-state", IPP_TAG_ENUM);
                if (ps && cups.ippGetInteger(ps, 0) == IPP_PSTATE_STOPPED) {
                    CSpooler::SetLastError("printer " + m_name + " is stopped; " + JobText() + " cancelled");
                    Cancel();
                    return false;
                }
                break;
            }
            default:
                break;
        }
        // Still on its way to the printer: past the limit the scheduler keeps it.
        if (std::chrono::steady_clock::now() >= deadline) return true;
        // Each round makes one or two requests on the document's own connection.
        std::this_thread::sleep_for(kPollInterval);
    }
}

void CCupsPrinter::Cancel() {
    m_jobOpen = false;
    // m_jobOpen is cleared even without a job id, so Close does not try a second cancel.
    if (m_jobId <= 0) return;
    std::string keep = CSpooler::LastError();  // the cause, not the clean-up, is what callers want
    // Uses a fresh connection to m_server. If it cannot be made, or the cancel fails, nothing more
    // is done, and the error text of either is replaced by the kept one.
    if (HttpPtr http = Connect(m_server)) Cups().cupsCancelJob2(http.get(), m_name.c_str(), m_jobId, 0);
    CSpooler::SetLastError(std::move(keep));
}

bool CCupsPrinter::Close() {
    // A second Close, including the one from the destructor, does nothing and succeeds.
    if (m_state == State::kClosed) return true;
    if (m_jobOpen) Cancel();
    // Releasing the connection closes it through httpClose.
    m_http.reset();
    m_state = State::kClosed;
    return true;
}

}  // namespace

CCupsSpooler::CCupsSpooler(std::string server, std::chrono::milliseconds deliveryLimit)
    : m_server(std::move(server)), m_deliveryLimit(deliveryLimit) {}

bool CCupsSpooler::ListPrinters(std::vector<SpoolerPrinter>& out) {
    const CupsLib& cups = Cups();
    // out is cleared first, so it is empty after any failure.
    out.clear();
    HttpPtr http = Connect(m_server);
    if (!http) return false;
    static const char* const kAttrs[] = {"printer-name", "document-format-default", "printer-make-and-model"};
    ipp_t* rq = cups.ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    cups.ippAddStrings(rq, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kAttrs);
    IppPtr resp = DoRequest(http.get(), rq);
    // A not-found status means the scheduler has no queues: success with an empty list, checked
    // before RequestFailed would count it as failure.
    if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return true;  // no queue at all
    if (RequestFailed(resp)) {
        CSpooler::SetLastError("cannot list the printers of " + ServerText(m_server) + ": " +
                               cups.cupsLastErrorString());
        return false;
    }
    // One group of printer attributes per queue, in the scheduler's order.
    ipp_attribute_t* a = cups.ippFirstAttribute(resp.get());
    // The outer loop skips attributes outside printer groups, and the inner loop consumes one
    // printer group, so a separator between two printers ends the first.
    while (a) {
        while (a && cups.ippGetGroupTag(a) != IPP_TAG_PRINTER) a = cups.ippNextAttribute(resp.get());
        if (!a) break;
        SpoolerPrinter p;
        p.raw = true;  // until a driver's make and model says otherwise
        for (; a && cups.ippGetGroupTag(a) == IPP_TAG_PRINTER; a = cups.ippNextAttribute(resp.get())) {
            const char* attr = cups.ippGetName(a);
            // Only the first value of each attribute is read; an attribute without a name or a
            // string value is skipped.
            const char* value = cups.ippGetCount(a) > 0 ? cups.ippGetString(a, 0, nullptr) : nullptr;
            if (!attr || !value) continue;
            if (!std::strcmp(attr, "printer-name")) {
                p.key = value;
                p.name = value;
            } else if (!std::strcmp(attr, "document-format-default")) {
                p.dataType = value;
            } else if (!std::strcmp(attr, "printer-make-and-model")) {
                // An empty make-and-model, or the CUPS raw queue's text, marks a queue without a
                // driver; any other text clears raw.
                p.raw = !*value || !std::strcmp(value, "Local Raw Printer");
            }
        }
        // A group without printer-name is dropped.
        if (!p.key.empty()) out.push_back(std::move(p));
    }
    return true;
}

std::unique_ptr<CSpoolerPrinter> CCupsSpooler::OpenPrinter(const std::string& name) {
    const CupsLib& cups = Cups();
    HttpPtr http = Connect(m_server);
    if (!http) return nullptr;
    // Open only what exists, as the spooler does; the job itself would fail later.
    static const char* const kAttrs[] = {"printer-name"};
    // A failed query, including not-found for an unknown name, yields no printer object.
    ipp_t* rq = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.ippAddString(rq, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                      PrinterUri("/printers/%s", name).c_str());
    cups.ippAddStrings(rq, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, kAttrs);
    IppPtr resp = DoRequest(http.get(), rq);
    if (RequestFailed(resp)) {
        CSpooler::SetLastError("cannot open printer " + name + " at " + ServerText(m_server) + ": " +
                               cups.cupsLastErrorString());
        return nullptr;
    }
    // The checked connection moves into the printer for the whole job, and m_server goes along for
    // Cancel's fresh connections.
    return std::make_unique<CCupsPrinter>(std::move(http), name, m_server, m_deliveryLimit);
}
