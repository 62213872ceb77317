// The script cache and loader.
#include "script/script_loader.h"

#include "core/encoding.h"
#include "core/ini.h"
#include "files/kavelin_pack_file.h"
#include "script/kavelin_parser.h"
#include "script/precompiled_script.h"

namespace kavelin {

namespace {
constexpr std::string_view kBrokenPrecompiled = "コンパイル済みスクリプトが壊れています: ";
constexpr const char* kScriptExtension = ".iet";

// The message literals are UTF-8; the text is converted to Shift_JIS for any other encoding.
std::string Encoded(int encoding, std::string_view utf8) {
  return encoding == kEncodingUtf8 ? std::string(utf8) : Utf8ToShiftJis(utf8);
}
}  // namespace

std::unique_ptr<CIni> LoadTagIni(int encoding) {
  CPackFile file;
  std::string text;
  if (file.Open("tag.ini") || file.ReadAll(text)) return nullptr;
  auto ini = std::make_unique<CIni>(encoding);
  ini->Parse(text);
  return ini;
}

CScript CScriptLoader::ParseText(const std::string& text, int encoding, const CIni* tag_ini) {
  CKavelinParser parser(encoding, tag_ini);
  parser.SetText(text);
  parser.Parse();
  return parser.TakeScript();
}

std::shared_ptr<const CScript> CScriptLoader::Find(const std::string& name) const {
  const auto it = cache_.find(name);
  return it == cache_.end() ? nullptr : it->second;
}

bool CScriptLoader::LoadScript(std::string& name) {
  // A hit under the name with ".iet" appended also rewrites name, so "op" cached as "op.iet"
  // returns "op.iet".
  if (cache_.count(name) != 0) return false;
  const std::string with_extension = name + kScriptExtension;
  if (cache_.count(with_extension) != 0) {
    name = with_extension;
    return false;
  }

  CKavelinPackFile file;
  std::string loaded_name = name;
  // The file is opened under the name as given first, then with ".iet" appended; loaded_name keeps
  // whichever opened.
  if (file.Open(loaded_name)) {
    loaded_name = with_extension;
    if (file.Open(loaded_name)) return true;
  }
  std::string bytes;
  if (file.ReadAll(bytes)) return true;
  file.Close();

  const int encoding = GetPathEncoding();
  auto script = std::make_shared<CScript>();
  if (IsPrecompiledScript(bytes)) {
    std::string error;
    if (ReadPrecompiledScript(bytes, *script, error)) {
      log_.Warning(1, loaded_name + ": " + Encoded(encoding, kBrokenPrecompiled) + error);
      return true;
    }
  } else {
    // tag.ini is read again for every text script loaded and is released once parsing ends.
    const std::unique_ptr<CIni> tag_ini = LoadTagIni(encoding);
    *script = ParseText(bytes, encoding, tag_ini.get());
  }

  // The [lua] blocks run in block order. A failing chunk is only logged, and the script is still
  // cached.
  for (CScriptBlock& block : script->blocks) {
    if (block.GetName() != "lua" || !block.HasAttribute("script")) continue;
    std::string error;
    if (lua_.RunChunk(block.GetAttribute("script"), loaded_name, error)) {
      log_.Warning(1, loaded_name + "(" + std::to_string(block.GetLine()) + "): [Lua] " + error);
    }
    block.SetAttribute("script", std::string());  // reaching the block later runs nothing
  }

  // Each warning begins with "(", so the logged line reads name(line): message.
  for (const std::string& warning : script->warnings) log_.Warning(1, loaded_name + warning);
  cache_[loaded_name] = std::move(script);
  name = loaded_name;
  return false;
}

}  // namespace kavelin
