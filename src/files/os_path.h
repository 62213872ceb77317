// The boundary between engine file names and the operating system: separator and encoding
// conversion, opening regular files, and the case-insensitive fallback for loose files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavelin {

// Turns an engine name (backslash or slash separators, in the given path encoding) into a UTF-8
// POSIX path. Backslashes become slashes, stepping over multibyte characters so that a Shift_JIS
// trail byte 0x5C stays part of its character. Returns true when the name cannot be converted.
bool ToOsPath(std::string_view name, int encoding, std::string& out);

// Opens a regular file for binary reading by its POSIX path; a miss retries the path with ASCII
// letters folded, component by component (the lowest matching entry in byte order wins).
// Folders and other non-regular files fail. Returns nullptr on failure.
std::FILE* OpenRegularFile(const std::string& os_path);

// Finds the existing path that matches os_path with ASCII letters folded. Returns true when none.
bool ResolvePathCase(const std::string& os_path, std::string& resolved);

// The sorted entry names of a folder, cached until FlushFolderListings(); null when it cannot be read.
std::shared_ptr<const std::vector<std::string>> ListFolder(const std::string& os_folder);
void FlushFolderListings();

}  // namespace kavelin
