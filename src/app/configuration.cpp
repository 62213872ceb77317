/*
 * Publishes the [WINDOWS] settings of system.ini as named dynamic variables, driven by a table
 * giving each key's file name, published name, type and default. LoadConfiguration reads the file
 * through the pack file and hands its text to PublishConfiguration, which parses it and calls
 * Publish; when the file cannot be opened or read, Publish gets no ini and publishes the table's
 * defaults. Publish sets the path encoding last, from the charset it has just published.
 */
#include "app/configuration.h"

#include "core/encoding.h"
#include "core/ini.h"
#include "files/kavelin_pack_file.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

namespace {

enum class EType { kInt, kBool, kString };

struct SKey {
  const char* file_key;
  const char* published;
  EType type;
  std::int32_t int_default;
  const char* string_default;
};

// Entries are published in table order; int_default serves the kInt and kBool entries,
// string_default the kString entries.
constexpr SKey kKeys[] = {
    {"WIDTH", "ini.Width", EType::kInt, 800, nullptr},
    {"HEIGHT", "ini.Height", EType::kInt, 600, nullptr},
    {"SIDECUT", "ini.SideCut", EType::kBool, 0, nullptr},
    {"SIDE_PICTURE", "ini.SidePicture", EType::kString, 0, ""},
    {"SURFACE_CACHE_SIZE", "ini.SurfaceCacheSize", EType::kInt, 0, nullptr},
    {"POWER_SAVING", "ini.PowerSaving", EType::kInt, 0, nullptr},
    {"BOOT", "ini.Boot", EType::kString, 0, "main.iet"},
    {"CHARSET", "ini.Charset", EType::kString, 0, "SHIFT_JIS"},
    {"NO_SAVE", "ini.NoSave", EType::kBool, 0, nullptr},
    {"DEBUG_MODE", "ini.DebugMode", EType::kInt, 0, nullptr},
    {"DEBUG_LEVEL", "ini.DebugLevel", EType::kInt, 0, nullptr},
    {"SCREEN_SAVER", "ini.ScreenSaver", EType::kBool, 0, nullptr},
    {"SCREEN_SAVER_TITLE", "ini.ScreenSaverTitle", EType::kString, 0, ""},
    {"SAVEPATH", "ini.SavePath", EType::kString, 0, ""},
    {"SAVEPATH_CSIDL", "ini.SavePathCSIDL", EType::kInt, -1, nullptr},
    {"FRAMELESS", "ini.Frameless", EType::kBool, 0, nullptr},
    {"RESIZABLE", "ini.Resizable", EType::kBool, 0, nullptr},
    {"FIXED_ASPECT_RATIO", "ini.FixedAspectRatio", EType::kBool, 0, nullptr},
    {"FORCE_SOFTWARE_RENDER", "ini.ForceSoftwareRender", EType::kBool, 0, nullptr},
    {"PREVENT_MULTIPLE_PROCESS", "ini.PreventMultipleProcess", EType::kString, 0, ""},
};

void Publish(const CIni* ini) {
  CDynamicVariables& vars = CDynamicVariables::Instance();
  static const std::string kSection = "WINDOWS";
  for (const SKey& key : kKeys) {
    switch (key.type) {
      case EType::kInt:
        vars.SetInt(key.published, ini ? ini->GetInt(kSection, key.file_key, key.int_default) : key.int_default);
        break;
      case EType::kBool:
        // Without an ini a bool is published as false whatever its int_default; every bool entry
        // here has default 0, so both branches agree.
        vars.SetBool(key.published, ini ? ini->GetBool(kSection, key.file_key, key.int_default != 0) : false);
        break;
      case EType::kString:
        vars.SetString(key.published,
                       ini ? ini->GetString(kSection, key.file_key, key.string_default) : key.string_default);
        break;
    }
  }
  // Any charset other than exactly UTF-8, including an unknown one, selects Shift JIS.
  SetPathEncoding(vars.GetString("ini.Charset") == "UTF-8" ? kEncodingUtf8 : kEncodingShiftJis);
}

}  // namespace

void PublishConfiguration(std::string_view text) {
  // A UTF-8 byte-order mark is skipped; the file is always scanned with the UTF-8 rule, since the
  // charset is not known before it is read.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  CIni ini(kEncodingUtf8);
  ini.Parse(text);
  Publish(&ini);
}

void LoadConfiguration() {
  CKavelinPackFile file;
  std::string text;
  // A true result from either call is taken as failure: the defaults are published and no text is
  // parsed.
  if (file.Open("system.ini") || file.ReadAll(text)) {
    Publish(nullptr);
    return;
  }
  PublishConfiguration(text);
}

}  // namespace kavelin
