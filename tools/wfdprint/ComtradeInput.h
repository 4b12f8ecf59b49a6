// COMTRADE records as input of the commands that read recordings (info,
// render, print, preview): a .cfg or .cff is imported into a temporary
// recording, which is removed again when the program ends.
//
//     std::string file = argv[i];
//     if (!OpenComtradeInput(file, err)) fail(err);   // file now names a recording
#pragma once

#include <string>

struct RODAVEvoINFO;

// When `file` ends in .cfg or .cff, reads it (names UTF-8 when valid, else
// GBK), imports it into a temporary recording (with the record's header as
// its report) and sets `file` to that recording; warnings of the import are
// shown on standard error. Other names are left alone. False with `err` set
// (the file and what is wrong) when the record cannot be read or imported.
bool OpenComtradeInput(std::string& file, std::string& err);
// The same for the file of a print task.
bool OpenComtradeInput(RODAVEvoINFO& task, std::string& err);
