// The var tag: stores a string, or runs one of the built-in functions named by "system". Results
// always go to the global variables; the function-specific work lives in var_functions.cpp.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unordered_map>

#include "core/encoding.h"
#include "core/number.h"
#include "display/stage.h"
#include "engine/kavelin.h"
#include "engine/tags_sound.h"
#include "engine/var_functions.h"
#include "files/file.h"
#include "files/kavelin_pack_file.h"
#include "files/os_path.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

namespace {
using VarFunction = void (*)(CKavelin& engine, CScriptBlock& tag, const std::string& name);

// On when present and not exactly "0".
bool Flag(const CScriptBlock& tag, const char* key) { return tag.HasAttribute(key) && tag.GetAttribute(key) != "0"; }

// Integer attributes come from the leading integer in the attribute text, parsed by
// ParseLeadingInt.
std::int32_t IntAttribute(const CScriptBlock& tag, const char* key) { return ParseLeadingInt(tag.GetAttribute(key)); }

// Items are written as name.0, name.1 and so on, followed by name.size. An empty list writes only
// name.size = 0.
void WriteList(CKavelinVariables& vars, const std::string& name, const std::vector<std::string>& items) {
  for (std::size_t k = 0; k < items.size(); ++k) vars.SetString(name + "." + std::to_string(k), items[k]);
  vars.SetInt(name + ".size", static_cast<std::int32_t>(items.size()));
}

// Examples: "save" and "a.dat" give "save/a.dat"; "save/" gives the same; an empty folder gives
// just "a.dat".
std::string InFolder(const std::string& folder, const std::string& file) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + file;
  return folder + "/" + file;
}

std::string SaveFolder() { return CDynamicVariables::Instance().GetString("SaveDataPath"); }

// localtime_r fills the caller's tm instead of a shared static one.
void LocalTime(std::time_t seconds, std::tm& out) { localtime_r(&seconds, &out); }

// The game's text encoding <-> UTF-8 for the functions that work in UTF-8.
std::string FromUtf8(const std::string& utf8) {
  // ConvertText takes (from, to, text), so this turns UTF-8 into the game's encoding. Any other
  // encoding passes the text through unchanged.
  switch (GetPathEncoding()) {
    case kEncodingShiftJis:
      return ConvertText("utf8", "sjis", utf8);
    case kEncodingEucJp:
      return ConvertText("utf8", "euc", utf8);
    default:
      return utf8;
  }
}

// With "local", only the innermost local scope is searched. When no local scope exists, the result
// is 0.
void VarExist(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  const std::string& target = tag.GetAttribute("target");
  bool exists;
  if (Flag(tag, "local")) {
    CKavelinVariables* scope = engine.variables().TopLocalScope();
    exists = scope != nullptr && scope->Find(target) != nullptr;
  } else {
    exists = engine.variables().Find(target) != nullptr;
  }
  engine.variables().SetInt(name, exists ? 1 : 0);
}

// No bounds gives the raw draw. Both bounds give a value only when RandomInRange returns one.
// Otherwise the variable is left unchanged.
void Random(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  const bool has_min = tag.HasAttribute("min");
  const bool has_max = tag.HasAttribute("max");
  if (!has_min && !has_max) {
    engine.variables().SetInt(name, static_cast<std::int32_t>(RandomDraw()));
    return;
  }
  if (!has_min || !has_max) return;  // one bound alone means nothing
  if (const auto value = RandomInRange(IntAttribute(tag, "min"), IntAttribute(tag, "max"))) {
    engine.variables().SetInt(name, *value);
  }
}

// Absent mode or "0" counts bytes, and "1" counts characters in the game's encoding. Any other
// mode writes nothing.
void Length(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  const std::string& source = tag.GetAttribute("source");
  const std::string& mode = tag.GetAttribute("mode");
  if (!tag.HasAttribute("mode") || mode == "0") {
    engine.variables().SetInt(name, static_cast<std::int32_t>(source.size()));
  } else if (mode == "1") {
    engine.variables().SetInt(name, static_cast<std::int32_t>(CountCharacters(GetPathEncoding(), source)));
  }
}

// A byte offset. An empty "string" is found at 0, and no match gives -1.
void Find(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  const std::size_t at = tag.GetAttribute("source").find(tag.GetAttribute("string"));
  engine.variables().SetInt(name, at == std::string::npos ? -1 : static_cast<std::int32_t>(at));
}

void Substr(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  const std::string& source = tag.GetAttribute("source");
  // Read into 64-bit so that position + length cannot overflow the 32-bit values.
  const std::int64_t position = IntAttribute(tag, "position");
  const std::int64_t length = IntAttribute(tag, "length");
  if (position < 0 || length < 0) {
    engine.LogScriptError(1, tag,
                          CKavelin::GameText("positionパラメータまたはlengthパラメータに負の値が設定されています。"));
    return;
  }
  // Example: source "abcdef" (6 bytes), position 4, length 3: 7 > 6, so this is an error.
  if (position + length > static_cast<std::int64_t>(source.size())) {
    engine.LogScriptError(
        1, tag,
        CKavelin::GameText("positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。"));
    return;
  }
  const std::string& mode = tag.GetAttribute("mode");
  // Mode handling matches Length: byte offsets for "0" or absent, characters for "1", nothing for
  // other modes.
  if (!tag.HasAttribute("mode") || mode == "0") {
    engine.variables().SetString(name,
                                 source.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(length)));
  } else if (mode == "1") {
    engine.variables().SetString(name, CharacterSubstring(GetPathEncoding(), source, position, length));
  }
}

// Reads an array in the form WriteList produces. Example: size 3 with items a, b, c and the
// default delimiter gives "a,b,c". A size of 0 or less gives "".
void Implode(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  if (!tag.HasAttribute("source")) return;
  const std::string& source = tag.GetAttribute("source");
  const std::string delimiter = tag.HasAttribute("delimiter") ? tag.GetAttribute("delimiter") : ",";
  CKavelinVariables& vars = engine.variables();
  const std::int32_t count = vars.GetInt(source + ".size");
  std::string result;
  for (std::int32_t k = 0; k < count; ++k) {
    if (k > 0) result += delimiter;
    result += vars.GetString(source + "." + std::to_string(k));
  }
  vars.SetString(name, result);
}

// Defaults are a comma delimiter and a backslash escape. The pieces are written as an array
// through WriteList.
void Explode(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  if (!tag.HasAttribute("source")) return;
  const std::string delimiter = tag.HasAttribute("delimiter") ? tag.GetAttribute("delimiter") : ",";
  const std::string escape = tag.HasAttribute("escape") ? tag.GetAttribute("escape") : "\\";
  WriteList(engine.variables(), name, ExplodeText(GetPathEncoding(), tag.GetAttribute("source"), delimiter, escape));
}

// "to" and "source" must be present and "to" must be a known encoding; "from" is passed as given.
void ConvertEncodingFunction(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  if (!tag.HasAttribute("to")) {
    engine.LogScriptError(1, tag, CKavelin::GameText("変換先文字コード(to)の指定がありません。"));
    return;
  }
  if (!tag.HasAttribute("source")) {
    engine.LogScriptError(1, tag, CKavelin::GameText("変換元(source)の指定がありません。"));
    return;
  }
  if (!IsKnownTextEncoding(tag.GetAttribute("to"))) {
    engine.LogScriptError(1, tag, CKavelin::GameText("変換先文字コード(to)の指定が不正です。"));
    return;
  }
  engine.variables().SetString(
      name, ConvertText(tag.GetAttribute("from"), tag.GetAttribute("to"), tag.GetAttribute("source")));
}

// The tm fields count years from 1900 and months from 0, hence the +1900 and +1. Without
// "unixtime", the current time is used.
void Date(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  std::tm time{};
  LocalTime(tag.HasAttribute("unixtime") ? static_cast<std::time_t>(IntAttribute(tag, "unixtime")) : std::time(nullptr),
            time);
  CKavelinVariables& vars = engine.variables();
  vars.SetInt(name + ".year", time.tm_year + 1900);
  vars.SetInt(name + ".month", time.tm_mon + 1);
  vars.SetInt(name + ".day", time.tm_mday);
  vars.SetInt(name + ".hour", time.tm_hour);
  vars.SetInt(name + ".minute", time.tm_min);
  vars.SetInt(name + ".second", time.tm_sec);
}

// Opened through the game's file access (pack archives, then the game folder), or in the save
// folder. Null when it cannot be opened.
CFilePtr OpenGameFile(const std::string& file, bool save) {
  // For the save folder a plain file is used; otherwise the pack-aware file.
  CFilePtr handle = save ? std::make_shared<CFile>() : std::make_shared<CKavelinPackFile>();
  // Open returns nonzero on failure, and then null is returned.
  if (handle->Open(save ? InFolder(SaveFolder(), file) : file)) return nullptr;
  return handle;
}

// 1 when the file opens, else 0. "save" selects the save folder.
void FileExists(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  engine.variables().SetInt(name, OpenGameFile(tag.GetAttribute("file"), Flag(tag, "save")) ? 1 : 0);
}

void FileUpdateTime(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  // The file is opened as file_exists opens it (any letter case finds a loose file), and its
  // time read from the open file.
  std::string os_path;
  std::FILE* file = nullptr;
  // ToOsPath returns zero on success. On failure no file is opened, and the "noexist" text is
  // written.
  if (!ToOsPath(InFolder(SaveFolder(), tag.GetAttribute("file")), GetPathEncoding(), os_path)) {
    file = OpenRegularFile(os_path);
  }
  struct stat info {};
  // The time is read from the open handle, so the file that was found is the one measured.
  const bool found = file != nullptr && fstat(fileno(file), &info) == 0;
  if (file != nullptr) std::fclose(file);
  if (!found) {
    engine.variables().SetString(name, tag.GetAttribute("noexist"));
    return;
  }
  std::tm time{};
  LocalTime(info.st_mtime, time);
  engine.variables().SetString(name, FormatFileTime(tag.GetAttribute("format"), time));
}

// A file that cannot be opened gives an empty string, not a CRC.
void FileCrc(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  const CFilePtr file = OpenGameFile(tag.GetAttribute("file"), false);
  if (!file) {
    engine.variables().SetString(name, "");
    return;
  }
  constexpr std::size_t kChunk = 1048576;
  std::vector<unsigned char> buffer(kChunk);
  // The zlib starting value. An empty file keeps it, because the loop never runs.
  uLong crc = crc32(0L, Z_NULL, 0);
  // Reads 1 MiB at a time until Read returns 0, folding each chunk into the running CRC.
  for (std::size_t got; (got = file->Read(buffer.data(), buffer.size())) > 0;) {
    crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
  }
  engine.variables().SetString(name, FormatCrc(static_cast<std::uint32_t>(crc), Flag(tag, "zerox"), Flag(tag, "caps")));
}

// Each application argument becomes name.key.
void ExeParameters(CKavelin& engine, CScriptBlock&, const std::string& name) {
  for (const auto& [key, value] : CDynamicVariables::Instance().GetStringMap("ApplicationArguments")) {
    engine.variables().SetString(name + "." + key, value);
  }
}

// The font names are converted from UTF-8 to the game's encoding before being written as an array.
void GetFont(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  std::vector<std::string> fonts = ListFonts(Flag(tag, "monospace"), Flag(tag, "vertical"));
  for (std::string& font : fonts) font = FromUtf8(font);
  WriteList(engine.variables(), name, fonts);
}

// One layer's displayed values under prefix + ".left" and so on, floats truncated toward zero.
void WriteLayerInfo(CKavelinVariables& vars, const std::string& prefix, const CLayerSet& layer) {
  auto put = [&](const char* field, std::int32_t value) { vars.SetInt(prefix + "." + field, value); };
  // 2147483520 is the largest float below 2^31. Clamping to it keeps the conversion to int32 in
  // range. Example: alpha 0.5 gives 127.5, truncated to 127.
  auto truncated = [](float v) { return static_cast<std::int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f)); };
  put("left", truncated(layer.getLeft()));
  put("top", truncated(layer.getTop()));
  put("width", truncated(layer.getWidth()));
  put("height", truncated(layer.getHeight()));
  put("alpha", truncated(layer.getAlpha() * 255.0f));
  put("xscale", truncated(layer.getXScale() * 100.0f));
  put("yscale", truncated(layer.getYScale() * 100.0f));
  put("rotate", truncated(layer.getRotate()));
  put("layermode", layer.getLayerMode());
  put("negative", layer.getNegative() ? 1 : 0);
  put("grayscale", layer.getGrayscale() ? 1 : 0);
  put("colormultiply", static_cast<std::int32_t>(layer.getColorMultiply()));
  put("visible", layer.getVisible() ? 1 : 0);
}

// With "id", only that layer is written, and an unknown id writes nothing. Without "id", every id
// under the root is written.
void GetLayerInfo(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  CStage* stage = engine.services().stage->GetStage();
  if (!stage) return;
  CKavelinVariables& vars = engine.variables();
  if (tag.HasAttribute("id")) {
    if (const CLayerSetPtr layer = stage->findLayer(tag.GetAttribute("id"))) WriteLayerInfo(vars, name, *layer);
    return;
  }
  std::vector<std::string> ids;
  for (const auto& [id, child] : stage->root()->editedChildren()) child->collectIds(id, ids);
  // Sorted so the numbered order does not depend on the order of the children.
  std::sort(ids.begin(), ids.end());
  // Example with ids "bg" and "ch": style=map writes name.bg.* and name.ch.*; any other style
  // writes name.0.* and name.1.*. name.size is written either way.
  const bool by_id = tag.GetAttribute("style") == "map";
  vars.SetInt(name + ".size", static_cast<std::int32_t>(ids.size()));
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const std::string prefix = name + "." + (by_id ? ids[k] : std::to_string(k));
    vars.SetString(prefix + ".id", ids[k]);
    if (const CLayerSetPtr layer = stage->findLayer(ids[k])) WriteLayerInfo(vars, prefix, *layer);
  }
}

// A function of one "source" attribute into one string.
template <std::string (*Convert)(std::string_view)>
void StringFunction(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  engine.variables().SetString(name, Convert(tag.GetAttribute("source")));
}

std::string ShiftJisToUtf8Lossy(std::string_view text) { return ConvertText("sjis", "utf8", text); }
std::string Utf8ToShiftJisLossy(std::string_view text) { return ConvertText("utf8", "sjis", text); }

// Built once, on the first call, as a function-local static. "file_exists" and "file_exist" map to
// the same function.
const std::unordered_map<std::string, VarFunction>& Functions() {
  static const std::unordered_map<std::string, VarFunction> table = {
      {"var_exist", VarExist},
      {"delete", [](CKavelin& engine, CScriptBlock&, const std::string& name) { engine.variables().Erase(name); }},
      {"array",
       [](CKavelin& engine, CScriptBlock&, const std::string& name) { engine.variables().SetInt(name + ".size", 0); }},
      {"random", Random},
      {"length", Length},
      {"find", Find},
      {"substr", Substr},
      {"implode", Implode},
      {"explode", Explode},
      {"convert_encoding", ConvertEncodingFunction},
      {"to_utf8", StringFunction<ShiftJisToUtf8Lossy>},
      {"to_sjis", StringFunction<Utf8ToShiftJisLossy>},
      {"character_reference_to_utf8", StringFunction<CharacterReferencesToUtf8>},
      {"url_encode", StringFunction<UrlEncode>},
      {"url_decode", StringFunction<UrlDecode>},
      {"base64_encode", StringFunction<Base64Encode>},
      {"hmac_sha1_base64",
       [](CKavelin& engine, CScriptBlock& tag, const std::string& name) {
         engine.variables().SetString(name, HmacSha1Base64(tag.GetAttribute("key"), tag.GetAttribute("message")));
       }},
      {"date", Date},
      {"unixtime",
       [](CKavelin& engine, CScriptBlock&, const std::string& name) {
         engine.variables().SetInt(name, static_cast<std::int32_t>(std::time(nullptr)));
       }},
      {"os",
       [](CKavelin& engine, CScriptBlock&, const std::string& name) { engine.variables().SetString(name, "windows"); }},
      {"screen_width",
       [](CKavelin& engine, CScriptBlock&, const std::string& name) {
         CStage* stage = engine.services().stage->GetStage();
         engine.variables().SetInt(name, stage ? stage->gameWidth() : 0);
       }},
      {"screen_height",
       [](CKavelin& engine, CScriptBlock&, const std::string& name) {
         CStage* stage = engine.services().stage->GetStage();
         engine.variables().SetInt(name, stage ? stage->gameHeight() : 0);
       }},
      {"fullscreen",
       [](CKavelin& engine, CScriptBlock&, const std::string& name) {
         engine.variables().SetInt(name, engine.services().platform->IsFullscreen() ? 1 : 0);
       }},
      {"minimize",
       [](CKavelin& engine, CScriptBlock&, const std::string& name) {
         engine.variables().SetInt(name, engine.services().platform->IsMinimized() ? 1 : 0);
       }},
      {"file_exists", FileExists},
      {"file_exist", FileExists},
      {"file_update_time", FileUpdateTime},
      {"file_crc", FileCrc},
      {"get_exe_parameter", ExeParameters},
      {"get_font", GetFont},
      {"get_layer_info", GetLayerInfo},
      {"get_sound_info", GetSoundInfo},
  };
  return table;
}
}  // namespace

void RegisterVarTags(CTagTable& table) {
  table.Register("var", [](CKavelin& engine, CScriptBlock& tag, bool) {
    const std::string& name = tag.GetAttribute("name");
    // "data" takes precedence over "system". An unknown or missing "system" name changes no
    // variable.
    if (tag.HasAttribute("data")) {
      engine.variables().SetString(name, tag.GetAttribute("data"));
      return;
    }
    const auto function = Functions().find(tag.GetAttribute("system"));
    if (function != Functions().end()) function->second(engine, tag, name);
  });
}

}  // namespace kavelin
