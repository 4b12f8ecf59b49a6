// What the commands show people: text from files with its control
// characters escaped, the exit codes, and the error lines on standard error.
//
// Exit codes, the same for every command:
//     0  done
//     1  failed: a refused recording or configuration, a failed or stopped
//        job, a file that cannot be read or written
//     2  wrong usage: unknown command or option, a missing or wrong argument
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

enum Exit { kDone = 0, kFailed = 1, kUsage = 2 };

// The exit-code paragraph every --help text ends with.
extern const char* const kExitHelp;

// `text` (UTF-8, or any bytes) for one line on a terminal: control
// characters (C0, DEL, C1) and bytes that are not UTF-8 become \n, \t, \e,
// \xNN or \u00NN, so that nothing read from a file can move the cursor,
// retitle the window or clear the screen.
std::string Escape(std::string_view text);
// The same for text of several lines: newlines and tabs stay.
std::string EscapeText(std::string_view text);

// "wfdprint CMD: MESSAGE" on standard error (MESSAGE escaped); returns kFailed.
int Fail(const char* cmd, std::string_view message);
// "wfdprint CMD: PATH: WHAT: the system's reason for `err`" (without WHAT
// when it is null); returns kFailed.
int FailPath(const char* cmd, std::string_view path, int err, const char* what = nullptr);
// "PATH: WHAT: the system's reason for `err`", for messages built by the caller.
std::string PathReason(std::string_view path, int err, const char* what = nullptr);
// "wfdprint CMD: MESSAGE", then the usage text; returns kUsage.
int Usage(const char* cmd, std::string_view message, std::string_view usage);

// Shows a status text of the print manager or the reader (GBK): an error
// (code 2) as "error: TEXT" on standard error, any other on `info`
// (standard output, or standard error when the printout goes there).
void ShowStatus(unsigned code, const char* gbk, FILE* info = stdout);

}  // namespace cli
