// The station configuration a command shows: a configuration file, or the
// one embedded in a recording (which is what the recording prints with).
#pragma once

#include <string>

class CSCFFile;

// Whether `path` begins as a recording does (its magic).
bool IsRecordingFile(const std::string& path);
// Reads the configuration embedded in the recording `path` into `scf`.
// False with `why` ("PATH: ...") set.
bool ReadRecordingConfig(const std::string& path, CSCFFile& scf, std::string& why);
