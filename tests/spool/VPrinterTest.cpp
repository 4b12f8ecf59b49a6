// The virtual LQ-300: one job file per connection, never overwriting, one log
// line per job, a clean stop on SIGTERM.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "spool/SpoolTestUtil.h"
#include "support/PrinterSandbox.h"
#include "support/TestSupport.h"

namespace wfdtest {
namespace {

// Sends bytes on one connection, closes the sending side and waits until the
// printer closes: by then the job file is complete.
bool SendJob(int port, const std::string& bytes) {
    // Connects to the printer on the loopback address at the given port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // The loop resends the remainder because send may take fewer bytes than asked. MSG_NOSIGNAL
    // turns a closed connection into a failed send instead of a SIGPIPE that would end the test
    // process.
    for (std::size_t off = 0; ok && off < bytes.size();) {
        ssize_t w = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        ok = w > 0;
        off += ok ? static_cast<std::size_t>(w) : 0;
    }
    // Half-closing tells the printer the job is over while the socket can still read; recv then
    // returns 0 once the printer closes its side, which is when the job file is complete.
    ok = ok && ::shutdown(fd, SHUT_WR) == 0;
    char c;
    while (ok && ::recv(fd, &c, 1, 0) > 0) {
    }
    ::close(fd);
    return ok;
}

TEST(VPrinterTest, StoresEachConnectionAsOneNewJobFile) {
    TempDir dir;
    const std::string out = dir.file("jobs"), portFile = dir.file("port"), log = dir.file("log");
    std::filesystem::create_directory(out);
    // An existing job file must keep its content and push the numbering on: the new jobs become
    // 0002 to 0004, and it gets no log line.
    WriteAll(out + "/job-0001.prn", "older job");

    int port = 0;
    const pid_t pid = StartVPrinter(VPRINTER_BIN, {"--out", out}, portFile, log, port);
    ASSERT_GT(port, 0);

    // Three jobs: a short one starting with ESC @, an empty connection that must still produce an
    // empty file, and one large enough to need many reads.
    const std::string big(200000, '\xAA');
    EXPECT_TRUE(SendJob(port, "\x1b@hello"));
    EXPECT_TRUE(SendJob(port, ""));
    EXPECT_TRUE(SendJob(port, big));
    ::kill(pid, SIGTERM);
    int status = 0;
    // SIGTERM must end the printer with exit status 0, and waitpid reaps it before its files and
    // log are checked.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(JobFiles(out),
              (std::vector<std::string>{"job-0001.prn", "job-0002.prn", "job-0003.prn", "job-0004.prn"}));
    EXPECT_EQ(ReadAll(out + "/job-0001.prn"), "older job");
    EXPECT_EQ(ReadAll(out + "/job-0002.prn"), "\x1b@hello");
    EXPECT_EQ(ReadAll(out + "/job-0003.prn"), "");
    // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing two 200000-byte strings.
    EXPECT_TRUE(ReadAll(out + "/job-0004.prn") == big);
    // Durations vary; the rest of each line does not.
    std::string text = std::regex_replace(ReadAll(log), std::regex(" [0-9]+\\.[0-9]{3} s\n"), " T s\n");
    // Each job line gives the file name, byte count and duration with three decimals; e.g.
    // 'job-0002.prn 7 bytes 0.004 s' has become 'job-0002.prn 7 bytes T s'.
    EXPECT_EQ(text, "vprinter: listening on 127.0.0.1:" + std::to_string(port) + ", jobs in " + out +
                        "\n"
                        "job-0002.prn 7 bytes T s\n"
                        "job-0003.prn 0 bytes T s\n"
                        "job-0004.prn 200000 bytes T s\n"
                        "vprinter: stopped\n");
}

// The output of a command, run through the shell.
std::string CommandOutput(const std::string& cmd) {
    // A command that cannot start leaves the output empty; one that exits non-zero fails the test,
    // naming the command, though its output is still returned.
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << cmd;
    }
    return out;
}

TEST(VPrinterTest, PreviewRendersEachJobBesideIt) {
    TempDir dir;
    const std::string out = dir.file("jobs"), portFile = dir.file("port"), log = dir.file("log");
    std::filesystem::create_directory(out);
    int port = 0;
    // --preview adds a PDF beside each .prn file and a page-count line after each job line in the
    // log.
    const pid_t pid = StartVPrinter(VPRINTER_BIN, {"--out", out, "--preview"}, portFile, log, port);
    ASSERT_GT(port, 0);
    // Text, a bit image after it and a form feed: two pages.
    const std::string job =
        std::string("\x1b@hello \x1b*\x28\x02\x00\xff\xff\xff\x80\x00\x01\r\n\x0cworld", 28);
    // The job string is built with an explicit length because it holds NUL bytes that would end a
    // plain C string; its bit image is ESC * 40 with 2 columns of 3 bytes each.
    EXPECT_TRUE(SendJob(port, job));
    EXPECT_TRUE(SendJob(port, ""));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string pdf = out + "/job-0001.pdf";
    // The form feed starts a second page; pdftotext with '-' writes the text to standard output.
    EXPECT_NE(CommandOutput("pdfinfo '" + pdf + "'").find("Pages:           2\n"), std::string::npos);
    const std::string text = CommandOutput("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("hello"), std::string::npos) << text;
    EXPECT_NE(text.find("world"), std::string::npos) << text;
    // The empty job still gets a PDF, of one page as the log below shows.
    EXPECT_TRUE(std::filesystem::exists(out + "/job-0002.pdf"));
    std::string lines = std::regex_replace(ReadAll(log), std::regex(" [0-9]+\\.[0-9]{3} s\n"), " T s\n");
    EXPECT_EQ(lines, "vprinter: listening on 127.0.0.1:" + std::to_string(port) + ", jobs in " + out +
                         "\n"
                         "job-0001.prn 28 bytes T s\n"
                         "job-0001.pdf 2 pages\n"
                         "job-0002.prn 0 bytes T s\n"
                         "job-0002.pdf 1 page\n"
                         "vprinter: stopped\n");
}

TEST(VPrinterTest, WrongArgumentsAreRefused) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string firstLine;
    };
    // Usage errors expect exit code 2 and an unusable directory 1; only the first line of standard
    // error is compared.
    const Case cases[] = {
        {"no output directory", {"--port", "0"}, 2, "vprinter: --port and --out are required"},
        {"port out of range",
         {"--port", "65536", "--out", dir.path().string()},
         2,
         "vprinter: bad port '65536'"},
        {"missing directory",
         {"--port", "0", "--out", dir.file("none")},
         1,
         "vprinter: output directory " + dir.file("none") + ": No such file or directory"},
        {"unknown option", {"--colour", "red"}, 2, "vprinter: unknown option '--colour'"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case name to every failure inside this iteration.
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // The program path goes in as argv[0], since each case lists only the arguments.
        args.insert(args.begin(), VPRINTER_BIN);
        EXPECT_EQ(RunProgram(args, {}, dir.file("out"), dir.file("err")), c.exitCode);
        std::string err = ReadAll(dir.file("err"));
        EXPECT_EQ(err.substr(0, err.find('\n')), c.firstLine);
        // Errors must go only to standard error, so standard output stays empty in every case.
        EXPECT_EQ(ReadAll(dir.file("out")), "");
    }
}

}  // namespace
}  // namespace wfdtest
