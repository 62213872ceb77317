/*
 * Answers font questions from the process's fontconfig configuration: which family names are
 * installed, which Japanese families the var tag may list, and which file, face index and
 * synthetic styling a family request resolves to. Config loads the configuration once, and every
 * query goes through it. ForEachFont lists the fonts that match a pattern and takes ownership of
 * that pattern. Japanese default names are added to each answer whenever their IPA target is
 * present, and DefaultFontTarget maps such a name back to its target. Each result is worked out
 * once and then served from a static set or cache.
 */
#include "text/installed_fonts.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <string_view>
#include <tuple>

#include "text/font_faces.h"

namespace kavelin {

namespace {

// The families Japanese games name most, and the IPA family each one is drawn with.
struct SDefaultFont {
  // The UTF-8 name a game asks for; several names can share one target.
  const char* name;
  const char* target;
};
constexpr SDefaultFont kDefaultFonts[] = {
    {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ 明朝", "IPAMincho"},   {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"MS Gothic", "IPAGothic"},   {"MS Mincho", "IPAMincho"},
    {"MS PGothic", "IPAPGothic"},   {"MS PMincho", "IPAPMincho"}, {"MS UI Gothic", "IPAPGothic"},
    {"メイリオ", "IPAPGothic"},     {"Meiryo", "IPAPGothic"},     {"Meiryo UI", "IPAPGothic"},
};

// The process's fontconfig configuration, loaded on first use (FONTCONFIG_FILE is read then).
// Released at exit: fontconfig keeps parts of a loaded configuration where only its own
// destruction finds them.
FcConfig* Config() {
  // A function-local static whose destructor runs at exit, so the configuration loaded on the
  // first call is destroyed exactly once. A null load makes every listing empty and every match
  // fail.
  struct SConfig {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~SConfig() {
      if (config) FcConfigDestroy(config);
    }
  };
  static SConfig holder;
  return holder.config;
}

std::string_view FormatOf(FcPattern* font) {
  FcChar8* format = nullptr;
  // An empty view when the font carries no format; callers then drop that font. The view points
  // into the font pattern, so it stays valid only as long as that pattern does.
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(format);
}

// Calls visit(font) for each installed font matching pattern (which this function destroys).
template <typename Visit>
void ForEachFont(FcPattern* pattern, Visit visit) {
  FcConfig* config = Config();
  // Only these properties are copied into each listed font, so visit can read family, spacing,
  // format and outline and nothing else.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_FONTFORMAT, FC_OUTLINE, nullptr);
  FcFontSet* fonts = config ? FcFontList(config, pattern, objects) : nullptr;
  // fonts is null when there is no configuration or the listing fails; the loop then never runs.
  for (int k = 0; fonts != nullptr && k < fonts->nfont; ++k) visit(fonts->fonts[k]);
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  // The pattern is destroyed even when nothing was listed, so callers must not touch it after the
  // call.
  FcPatternDestroy(pattern);
}

// fontconfig's rule for family names: ASCII case and blanks do not count.
bool SameFamily(const char* a, const char* b) {
  // Skips blanks and yields the next byte, lower-cased only for A to Z. It stops advancing at the
  // terminator, so later calls keep returning zero. Bytes above 127 compare exactly.
  const auto next = [](const char*& p) {
    while (*p == ' ') ++p;
    const char c = *p;
    if (c) ++p;
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // Example: "IPA Gothic" and "ipagothic" both yield i, p, a, g, o, t, h, i, c and then zero, so
  // they match. A differing byte, or one string ending first, returns false.
  for (;;) {
    const char x = next(a), y = next(b);
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

const char* DefaultFontTarget(const std::string& family) {
  // The comparison is exact bytes, so the full-width and ASCII spellings need separate entries in
  // the table.
  for (const SDefaultFont& font : kDefaultFonts) {
    if (family == font.name) return font.target;
  }
  return nullptr;
}

const std::set<std::string>& InstalledFamilies() {
  // Built by the first call. Function-local static initialisation makes concurrent first calls
  // wait for that one build.
  static const std::set<std::string> families = [] {
    std::set<std::string> names;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    ForEachFont(pattern, [&](FcPattern* font) {
      FcChar8* family = nullptr;
      // A font may carry several family names, such as localised ones. Every index is taken until
      // the lookup stops matching.
      for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        names.insert(reinterpret_cast<const char*>(family));
      }
    });
    // Default names are added only after every font is in, so a target named by any font counts.
    for (const SDefaultFont& font : kDefaultFonts) {
      if (names.count(font.target)) names.insert(font.name);
    }
    return names;
  }();
  return families;
}

std::vector<std::string> ListInstalledFonts(bool monospace) {
  // The var tag may ask from any thread; the list does not change while the game runs.
  static std::mutex mutex;
  // One list per value of monospace. Each list is filled on the first request for that value and
  // returned by copy afterwards.
  static std::map<bool, std::vector<std::string>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  const auto cached = cache.find(monospace);
  if (cached != cache.end()) return cached->second;
  std::set<std::string> names;
  FcPattern* pattern = FcPatternCreate();
  // Restricts the listing to fonts whose language set covers Japanese.
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcLangSetDestroy(langs);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  ForEachFont(pattern, [&](FcPattern* font) {
    const std::string_view format = FormatOf(font);
    // Fonts of any other format are skipped, even when they are outline fonts.
    if (format != "TrueType" && format != "CFF") return;
    if (monospace) {
      // A font without a spacing value counts as proportional, so it drops out of the monospace
      // list.
      int spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
      if (spacing != FC_MONO && spacing != FC_DUAL) return;
    }
    FcChar8* family = nullptr;
    // Only the first family name is listed here, unlike InstalledFamilies, which takes every name.
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch) {
      names.insert(reinterpret_cast<const char*>(family));
    }
  });
  // A default name is listed only when its target passed the same filters. With monospace set, ＭＳ
  // ゴシック appears only if IPAGothic is fixed-pitch.
  for (const SDefaultFont& font : kDefaultFonts) {
    if (names.count(font.target)) names.insert(font.name);
  }
  // The set's ordering gives a sorted list without duplicates.
  std::vector<std::string> list(names.begin(), names.end());
  cache[monospace] = list;
  return list;
}

bool MatchInstalledFont(const std::string& family, bool bold, bool italic, SFontMatch& out) {
  // Keyed by the exact family string and both style flags. Failures are cached as well, so a
  // missing family is asked of fontconfig only once.
  static std::map<std::tuple<std::string, bool, bool>, std::pair<bool, SFontMatch>> cache;
  const auto key = std::make_tuple(family, bold, italic);
  const auto cached = cache.find(key);
  if (cached != cache.end()) {
    out = cached->second.second;
    return cached->second.first;
  }
  FcConfig* config = Config();
  SFontMatch match;
  bool failed = true;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  // Adds the configuration's rules and then the defaults to the pattern before matching. A failed
  // substitution leaves failed set.
  if (config && FcConfigSubstitute(config, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    ++FontCounters().fontMatches;
    if (FcPattern* font = FcFontMatch(config, pattern, &result)) {
      bool carries_family = false;
      FcChar8* name = nullptr;
      // fontconfig always returns its best font, which may belong to another family. The match
      // counts only when one of the font's family names equals the request under SameFamily's
      // rule.
      for (int i = 0; !carries_family && FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        carries_family = SameFamily(reinterpret_cast<const char*>(name), family.c_str());
      }
      FcChar8* file = nullptr;
      if (carries_family && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
        match.file = reinterpret_cast<const char*>(file);
        // The index stays 0 when the font carries none.
        FcPatternGetInteger(font, FC_INDEX, 0, &match.index);
        FcBool embolden = FcFalse;
        if (FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) match.embolden = embolden;
        FcMatrix* matrix = nullptr;
        // Any matrix other than the identity marks a synthetic slant. For example, xy of 0.2 with
        // the other entries at identity sets slanted.
        if (FcPatternGetMatrix(font, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
          match.xx = matrix->xx, match.xy = matrix->xy, match.yx = matrix->yx, match.yy = matrix->yy;
          match.slanted = match.xy != 0 || match.yx != 0 || match.xx != 1 || match.yy != 1;
        }
        failed = false;
      }
      FcPatternDestroy(font);
    }
  }
  FcPatternDestroy(pattern);
  // On failure, both the cache and out hold a default SFontMatch.
  cache.emplace(key, std::make_pair(failed, match));
  out = match;
  return failed;
}

}  // namespace kavelin
