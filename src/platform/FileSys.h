// What the file system and the system clock say, for the code above the
// platform layer: whether a path exists and its size, a file's modification
// time, early write-back, the program's own folder, local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// True when the file system knows `path` (following links); its size in
// *size when size is not null.
bool PathExists(const char* path, std::uint64_t* size = nullptr);
// The modification time of the open file `fd`; false when it cannot be had.
bool FileModTime(int fd, std::time_t& t);
// Starts the system writing what has been written to the open file `fd` on to
// its disk, without waiting for it; false where that means nothing (a pipe, a
// file in memory) or cannot be done.
bool StartWriteBack(int fd);
// The folder of the running program, the one a Windows host finds with
// GetModuleFileName; empty when unknown.
std::string ModuleDirectory();
// `t` in local time; false (and `out` untouched) when it cannot be had.
bool LocalTime(std::time_t t, std::tm& out);
