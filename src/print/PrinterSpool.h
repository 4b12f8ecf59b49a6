// Printer discovery and RAW spooling: finds an installed printer by a part of
// its name and hands a finished print file to the spooler, unchanged, as one
// RAW job of one page.
//
// All three return non-zero on success and 0 on failure, without a message;
// the caller reports. CSpooler::LastError() then says why, for people.
#pragma once

#include <memory>
#include <string>

class CSpooler;

// The printer the print job looks for: a part of its queue name.
inline constexpr const char* kPrinterName = "LQ-300";

// Looks for a printer whose upper-cased list name contains `printer` upper-
// cased, walking the printer list from its last entry to its first; the first
// match in that order wins. On success `printer` holds that printer's list
// name in upper case; otherwise it holds the wanted text upper-cased. 0 also
// when the list cannot be read or is empty.
int FindPrinter(std::string& printer);

// Reads the "Name" (the name the spooler opens, at most 255 bytes) and the
// "DataType" (at most 63 bytes) of the printer whose upper-cased list name is
// exactly `printer`. Both outputs are emptied first. Non-zero only when the
// printer exists and both values were read.
int ReadPrinterInfo(const char* printer, std::string& name, std::string& dataType);

// Sends `file` to the printer whose upper-cased list name is `printer`, as one
// RAW document named after the file, in writes of at most 1024 bytes. Non-zero
// only when the whole file went out in one job that the spooler accepted. A
// job that was started is always ended or cancelled and the printer closed;
// a document with a gap (a refused write, a file that shrank) is cancelled,
// never printed. The file is closed before this returns.
int SpoolFile(const char* file, const char* printer);

// The spooler these use: the system's (CUPS) unless replaced, process-wide.
// Setting null puts the system's back; a call under way keeps the one it
// started with.
std::shared_ptr<CSpooler> GetDefaultSpooler();
void SetDefaultSpooler(std::shared_ptr<CSpooler> spooler);
