// wfdprint select up to the dialog: arguments, files, and the display it needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Gbk.h"
#include "scf/SCFFile.h"
#include "support/TestSupport.h"
#include "writer/RecordingWriter.h"

// Declared so Select can copy this process's environment one variable at a time.
extern char** environ;

namespace {

// code stays -1 when the spawn or the wait fails, or when the child does not exit normally.
struct CliRun {
    int code = -1;
    std::string out, err;
};

// Runs the tool with this process's environment minus the display variables,
// plus `env` ("NAME=value").
CliRun Select(const wfdtest::TempDir& dir, std::vector<std::string> args,
              const std::vector<std::string>& env = {}) {
    // args is taken by value, so putting the tool's path and "select" in front leaves the caller's
    // vector alone; posix_spawn runs argv[0] as a path, without a PATH search.
    args.insert(args.begin(), {WFDPRINT_CLI, "select"});
    std::vector<char*> argv;
    // These pointers point into args, which is not changed again, so they stay valid until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // rfind(prefix, 0) == 0 is a prefix test; dropping these variables means the child sees a
        // display only if `env` names one.
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            v.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        vars.push_back(v);
    }
    // The extra variables come after the filtering, so a DISPLAY given in `env` is kept.
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    const std::string out = dir.file("select.out"), err = dir.file("select.err");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both streams are truncated on each run, so a later call in the same test overwrites the
    // files and reads only its own output.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CliRun r;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    // The files are read only after waitpid, once the child has finished writing.
    r.out = wfdtest::ReadAll(out);
    r.err = wfdtest::ReadAll(err);
    return r;
}

class SelectCli : public ::testing::Test {
protected:
    void SetUp() override {
        CSCFFile scf;
        wfdwriter::BuildStation(scf, 2);
        ASSERT_TRUE(wfdwriter::WriteRecording(scf, wfdwriter::DefaultSpec(scf, 0, 0.1), rec.c_str()));
    }
    wfdtest::TempDir dir;
    // This relies on dir being declared first, so the directory exists before the file name is
    // built from it.
    std::string rec = dir.file("station.wfd");
};

TEST_F(SelectCli, ArgumentsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int code;
        // Where the text is searched depends on the exit code: standard output for 0, standard
        // error otherwise.
        const char* says;  // in the output (0) or on standard error
    };
    const Case cases[] = {
        {{}, 2, "no recording given"},
        {{"a.wfd", "b.wfd"}, 2, "one recording at a time"},
        {{"a.wfd", "--unit"}, 2, "--unit needs a NAME"},
        {{"a.wfd", "--analog", "1"}, 2, "unknown option --analog"},
        {{"a.wfd", "--format", "pdf"}, 2, "--format goes with --printer"},
        {{"a.wfd", "--printer", "Q", "--format", "ps"}, 2, "--format takes escp or pdf, not ps"},
        {{"a.wfd", "--printer"}, 2, "--printer needs a value"},
        {{"--help"}, 0, "Exit status: 0 once the print is done"},
    };
    for (const Case& c : cases) {
        const CliRun r = Select(dir, c.args);
        EXPECT_EQ(r.code, c.code) << c.says;
        // For example, {"--help"} expects 0, so its text is looked for in r.out.
        EXPECT_NE((c.code ? r.err : r.out).find(c.says), std::string::npos) << r.out << r.err;
    }
}

TEST_F(SelectCli, FileThatCannotBeOpened) {
    // With a platform given, the missing file is what gets reported: exit 1 and exactly one line
    // naming the file and the system message.
    const CliRun r = Select(dir, {dir.file("missing.wfd")}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "wfdprint select: " + dir.file("missing.wfd") + ": No such file or directory\n");
}

TEST_F(SelectCli, WithoutADisplay) {
    CliRun r = Select(dir, {rec});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    // A display that is named but not there: Qt gives up, the tool says so.
    r = Select(dir, {rec}, {"DISPLAY=:4711"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot open the display"), std::string::npos) << r.err;
}

TEST_F(SelectCli, TellsWhatTheDialogWillLack) {
    // Standard error must name the unit that is not found, and the exit code must be 2.
    CliRun r = Select(dir, {rec, "--unit", "线路9"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("no unit, group or channel named '线路9'"), std::string::npos) << r.err;

    r = Select(dir, {rec, "--unit", "线路1"});
    // Only the absence of the name from standard error is checked here, not the exit code.
    EXPECT_EQ(r.err.find("线路1"), std::string::npos) << r.err;

    std::string bytes = wfdtest::ReadAll(rec);
    // This overwrites 400 bytes from offset 166 with 'x', and the message must name that offset.
    std::memset(bytes.data() + 166, 'x', 400);
    wfdtest::WriteAll(rec, bytes);
    r = Select(dir, {rec});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(rec + ": no station configuration reads at byte 166"), std::string::npos) << r.err;
}

}  // namespace
