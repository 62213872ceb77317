// The checks and helpers of the control tags that are worth testing without an engine: the tag
// tag's data split, the native-module and browser-target rules, and the safe file copy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/file.h"

namespace kavelin {

// "," separates; "\," and "\\" stand for the character; multibyte characters stay whole.
std::vector<std::string> SplitTagData(int encoding, std::string_view data);
// A native module may only be a relative path inside the game folder: backslashes become slashes,
// no absolute path, no drive, no ".." component; ".dll" becomes ".so". True when refused.
bool NativeModulePath(const std::string& module, std::string& relative);
// What the browser may be asked to open: an http, https or mailto URL (any letter case) as it is,
// or an existing file inside the game folder as its absolute path. True when refused.
bool BrowserTarget(const std::string& url, const std::string& game_folder, std::string& target);
// Copies the rest of source to destination through a temporary file in the same folder, checking
// every write and the close, then renames it over destination. On failure the temporary file is
// removed and destination is left as it was. True on failure.
bool CopyToFile(CFile& source, const std::string& destination, int encoding);

}  // namespace kavelin
