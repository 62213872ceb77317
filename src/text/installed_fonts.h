// Installed fonts through fontconfig: the family names a game may ask for (with the Japanese
// default names mapped onto the IPA fonts), the font list of the var tag, and matching a family
// to a font file.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace kavelin {

// Every family name (localised names too) of the installed outline fonts, plus each Japanese
// default name whose target family is installed. UTF-8. Read once per process.
const std::set<std::string>& InstalledFamilies();

// The installed family a Japanese default name ("ＭＳ ゴシック") stands for, or null when the
// name is no default name. UTF-8.
const char* DefaultFontTarget(const std::string& family);

// Installed Japanese outline (TrueType or CFF) families by their first name, and the default
// names whose target is among them; monospace keeps the fixed-pitch ones. Sorted, no duplicates.
std::vector<std::string> ListInstalledFonts(bool monospace);

struct SFontMatch {
  std::string file;
  int index = 0;
  bool embolden = false;  // fontconfig synthesises bold for a family without one
  bool slanted = false;   // ... and italic as a shear of the outline
  double xx = 1, xy = 0, yx = 0, yy = 1;
};

// fontconfig's best font for a family, weight and slant. true = failure: nothing matches, or the
// match is another family (fontconfig falls back to a default family for unknown names).
// Cached per request.
bool MatchInstalledFont(const std::string& family, bool bold, bool italic, SFontMatch& out);

}  // namespace kavelin
