// File-system functions for the save folder and start-up: create with folders, remove, dates.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace kavelin {

// Creates (or truncates) path for binary writing, creating every missing folder on the way.
// "/" and "\" both separate; multibyte characters are stepped over whole. With out_handle the open
// file is handed over (the caller closes it), else it is closed. Returns true on failure.
bool CreateFileWithFolders(const std::string& path, int encoding, std::FILE** out_handle = nullptr);
// Creates every folder of path (the whole path is a folder). Returns true on failure.
bool CreateFolders(const std::string& path, int encoding);
// Removes a file; 0 on success, -1 on failure.
int RemoveFile(const std::string& path, int encoding);
// Last-modified time in epoch seconds, 0 when the file cannot be opened. out_time, when given,
// receives the local calendar time with the daylight flag 0.
std::int64_t GetFileModifiedTime(const std::string& path, int encoding, std::tm* out_time = nullptr);
// Changes the process's current folder; true on failure. Start-up calls it once.
bool SetCurrentFolder(const std::string& path);

}  // namespace kavelin
