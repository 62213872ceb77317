// Loads script files for the engine: opens them through the game's file layer, parses text or
// reads the precompiled form, runs [lua] blocks once at load time and keeps the result for the
// rest of the run.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/ini.h"
#include "script/lua_runner.h"
#include "script/script_block.h"
#include "script/warning_sink.h"

namespace kavelin {

// The contents of tag.ini, looked up like any game file except magic paths (loose file first,
// then the archives); null when there is none.
std::unique_ptr<CIni> LoadTagIni(int encoding);

class CScriptLoader {
 public:
  // Neither is owned; both must outlive the loader.
  CScriptLoader(ILuaRunner& lua, IWarningSink& log) : lua_(lua), log_(log) {}

  // Makes the script name available in the cache. Returns true on failure (no such file, or a
  // broken precompiled file; no cache entry then). On success name may have become the name
  // actually loaded, with ".iet" appended.
  bool LoadScript(std::string& name);

  // The cached script, or null.
  std::shared_ptr<const CScript> Find(const std::string& name) const;
  void Clear() { cache_.clear(); }

  // Parses text (a whole file; scanning stops at its first NUL) as the loader does, with tag_ini
  // null when there is no tag.ini. The [lua] blocks are left as parsed.
  static CScript ParseText(const std::string& text, int encoding, const CIni* tag_ini);

 private:
  ILuaRunner& lua_;
  IWarningSink& log_;
  // Scripts are shared with the interpreter contexts that run them.
  std::map<std::string, std::shared_ptr<const CScript>> cache_;
};

}  // namespace kavelin
