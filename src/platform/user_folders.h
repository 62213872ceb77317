// Well-known user folders by their classic folder numbers, mapped onto the XDG user folders.
#pragma once

#include <string>

namespace kavelin {

// The folder for a special-folder number: 0, 16, 25 the desktop; 5 the documents folder;
// 26, 28, 35 the per-user data folder. Returns true for any other number or when the folder
// cannot be determined (no HOME).
bool GetSpecialFolder(int csidl, std::string& out);

// The path of the running executable; empty when unknown.
std::string GetExecutablePath();

}  // namespace kavelin
