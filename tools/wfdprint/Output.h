// An output of a command, written whole or not at all.
//
// A regular target (or a new one) is written to a temporary file in the
// target's folder and renamed over the target only when Commit() succeeds;
// the target is never touched before. Failure, destruction without Commit()
// and SIGINT, SIGTERM or SIGHUP remove only the temporary. A target that is
// not a regular file (a device, a FIFO, "-" for standard output) is written
// directly and never removed.
//
//     CliOutput out;
//     if (!out.Open(path, err)) return cli::Fail("render", err);
//     write to out.Fd() (or open out.WritePath() yourself) ...
//     if (!out.Commit(err)) return cli::Fail("render", err);
#pragma once

#include <cstddef>
#include <string>

class CliOutput {
public:
    CliOutput() = default;
    ~CliOutput();  // removes the temporary unless committed
    CliOutput(const CliOutput&) = delete;
    CliOutput& operator=(const CliOutput&) = delete;

    // Prepares writing `target`. False with `err` ("TARGET: reason") when the
    // target is a directory or the temporary (or the direct target) cannot be
    // opened.
    bool Open(const std::string& target, std::string& err);

    // Where the bytes go: the temporary, or the target itself when direct
    // ("/dev/stdout" for "-").
    const std::string& WritePath() const { return m_write; }
    // A descriptor open for writing on WritePath(), owned by this object
    // (closed by Commit(), Discard() or the destructor).
    int Fd() const { return m_fd; }
    bool Direct() const { return m_direct; }
    // Writes all `n` bytes to Fd(); false with `err` ("TARGET: reason") set.
    bool Write(const void* p, std::size_t n, std::string& err);
    const std::string& Target() const { return m_target; }

    // Flushes the temporary to disk, gives it the permissions a new file gets
    // (an existing target's, when it is replaced) and renames it over the
    // target. Direct outputs are only closed. False with `err` set; the
    // temporary is removed then.
    bool Commit(std::string& err);
    // Gives up: removes the temporary now.
    void Discard();

    // Installs once the handlers that remove every open temporary on SIGINT,
    // SIGTERM and SIGHUP before the process ends of that signal. Open() calls
    // it; a command that waits for these signals itself (sigtimedwait) keeps
    // them blocked and never reaches the handlers.
    static void InstallSignalHandlers();

private:
    void Release();

    std::string m_target;  // as given
    std::string m_final;   // what the rename replaces (a symbolic link's target)
    std::string m_write;
    int m_fd = -1;
    int m_slot = -1;  // in the signal handlers' list of temporaries
    bool m_direct = false;
    bool m_committed = false;
};

namespace cli {

// Has `path` (a file, or a folder that is empty once the registered files are
// gone) removed should SIGINT, SIGTERM or SIGHUP end the process: for
// temporaries kept until the program ends, which the program removes itself
// when it ends normally. False when no place is left in the handlers' list.
bool RemoveOnStopSignal(const std::string& path);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and the threads it
// starts later, for a command that stops its job itself on these signals and
// then removes what the job left (print, render).
void BlockStopSignals();
// Waits up to `ms` milliseconds for one of them; its number, or 0.
int WaitStopSignal(int ms);

// The wait of a command whose job runs on a thread of its own: it ends as soon
// as the job ends or one of the stop signals comes, rather than at the next
// tick of a timer. Made after BlockStopSignals().
//
//     cli::JobWait wait;
//     std::thread job([&] { ...; finished = true; wait.Ended(); });
//     while (!finished) if (wait.Wait(50) > 0) ...stop the job...
class JobWait {
public:
    JobWait();
    ~JobWait();
    JobWait(const JobWait&) = delete;
    JobWait& operator=(const JobWait&) = delete;

    static constexpr int kEnded = -1;

    // Called by the job's thread when it has ended.
    void Ended();
    // Waits up to `ms` milliseconds: the number of the stop signal that came,
    // kEnded once the job has ended, or 0 when the time is up.
    int Wait(int ms);

private:
    int m_signals = -1;  // the stop signals, readable once one is pending
    int m_ended = -1;    // readable once Ended() was called
};

}  // namespace cli
