// The selection options shared by the commands that run a print task
// (info, render, print): which channels of a recording are chosen and which
// segments are printed, turned into the task record the print manager queues.
//
//     Selection sel;
//     for (int i = 2; i < argc;) {
//         int n = ParseSelectionOption(argc, argv, i, sel, err);
//         if (n < 0) fail(err); else if (n == 0) ...other options...; else i += n;
//     }
//     RODAVEvoINFO task;
//     if (!MakeTask(sel, file, task, err)) fail(err);
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "task/PrintTask.h"

struct Selection {
    // Kind 0: a board (the N of "N#DSP", 1-based) or a unit ID, and the channel types.
    bool bBoard = false;
    DWORD nBoard = 0;
    bool bUnit = false;
    DWORD dwUnit = 0;
    bool bTypes = false;
    BYTE chnType = 3;  // bit 0 analog, bit 1 digital
    // Kind 1: channel numbers as printed (1-based), the unit of the title, the segments.
    bool bAnalog = false, bDigital = false, bId = false;
    std::vector<WORD> analog, digital;
    DWORD dwId = 0;
    bool bSegments = false;
    BYTE bSegSel = 0;  // 0 ABCD, 1 ABC, 2 AB
};

// The options and what they mean, for --help texts.
extern const char* const kSelectionHelp;

// If argv[i] is a selection option, reads it and its value into `sel` and
// returns how many arguments it took (2); 0 when argv[i] is no selection
// option; -1 with `err` set when its value is missing or wrong.
int ParseSelectionOption(int argc, char** argv, int i, Selection& sel, std::string& err);

// The task for `file` (a zeroed record): kind 1 when a channel list, --id or
// --segments was given, else kind 0 (board 1, both types, by default).
// False with `err` set when options of both kinds are mixed, --board and
// --unit are both given, or the file name does not fit the task record.
bool MakeTask(const Selection& sel, const std::string& file, RODAVEvoINFO& task, std::string& err);

// A recording that is a directory, a FIFO or a device is refused before
// anything reads it (a FIFO would stall, a device be consumed). False with
// `why` set ("PATH: is a directory"); true also when it does not exist (the
// reader says so in its own words).
bool CheckRecordingKind(const std::string& file, std::string& why);
// After the reader refused `file`: why, when the system can tell
// ("PATH: No such file or directory", "PATH: Permission denied",
// "PATH: is empty"); "" when the file can be read.
std::string RecordingTrouble(const std::string& file);
// The arguments of a command that runs a print task, after its own options
// are taken out: RECORDING and the selection options (argv[0] is skipped).
// False with `err` set on wrong arguments.
bool ParseTaskArgs(int argc, char** argv, RODAVEvoINFO& task, std::string& err);
