// Where the engine gets its scripts: the script loader over the game's files, or scripts held in
// memory (tests, benchmarks).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "script/script_block.h"
#include "script/script_loader.h"

namespace kavelin {

class IScriptSource {
 public:
  virtual ~IScriptSource() = default;
  // Makes the script available; true on failure. name may become the name actually loaded (".iet"
  // appended).
  virtual bool LoadScript(std::string& name) = 0;
  // A loaded script, or null.
  virtual std::shared_ptr<const CScript> Find(const std::string& name) const = 0;
  // Forgets every loaded script.
  virtual void Clear() = 0;
};

// The game's files through CScriptLoader.
class CFileScriptSource final : public IScriptSource {
 public:
  // Neither is owned.
  CFileScriptSource(ILuaRunner& lua, IWarningSink& log) : loader_(lua, log) {}
  bool LoadScript(std::string& name) override { return loader_.LoadScript(name); }
  std::shared_ptr<const CScript> Find(const std::string& name) const override { return loader_.Find(name); }
  void Clear() override { loader_.Clear(); }

 private:
  CScriptLoader loader_;
};

// Script texts by file name, parsed on first load like files; a name without ".iet" also finds
// "name.iet". Counts loads so tests can see reloading.
class CMemoryScriptSource final : public IScriptSource {
 public:
  explicit CMemoryScriptSource(int encoding) : encoding_(encoding) {}
  void SetText(const std::string& name, std::string text) { texts_[name] = std::move(text); }
  bool LoadScript(std::string& name) override;
  std::shared_ptr<const CScript> Find(const std::string& name) const override;
  void Clear() override { cache_.clear(); }

  int loads = 0;  // parses done

 private:
  int encoding_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, std::shared_ptr<const CScript>> cache_;
};

}  // namespace kavelin
