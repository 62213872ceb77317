// The table of script tags: tag name (exact bytes) to handler. Each tag group registers its
// handlers from its own engine/tags_*.cpp file; RegisterBuiltinTags calls every group once when
// the engine is built.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "script/script_block.h"

namespace kavelin {

class CKavelin;

// Receives a private copy of the block with its attributes expanded, and the replay flag (true
// when a stored tag is re-run to rebuild state; the handler must not record it again).
using TagHandler = std::function<void(CKavelin& engine, CScriptBlock& tag, bool replay)>;

class CTagTable {
 public:
  // A later registration of the same name replaces the earlier one.
  void Register(const std::string& name, TagHandler handler) { handlers_[name] = std::move(handler); }
  // Null when the name is not a built-in tag (the dispatcher then looks for a macro).
  const TagHandler* Find(const std::string& name) const {
    const auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
  }
  std::size_t size() const { return handlers_.size(); }

 private:
  std::unordered_map<std::string, TagHandler> handlers_;
};

// The tag groups. Each adds its names to the table.
void RegisterCoreTags(CTagTable& table);
void RegisterControlTags(CTagTable& table);
void RegisterVarTags(CTagTable& table);
void RegisterLayerTags(CTagTable& table);
void RegisterLayerPixelTags(CTagTable& table);
void RegisterLayerTweenTags(CTagTable& table);
void RegisterEventTags(CTagTable& table);
void RegisterSaveTags(CTagTable& table);
void RegisterSoundTags(CTagTable& table);
void RegisterDialogTags(CTagTable& table);
// Every name of the engine with a handler that logs "not available yet"; registered first, so the
// groups above replace it and a name without its group still wins over a macro.
void RegisterPlaceholderTags(CTagTable& table);
// The number of tag names the engine defines.
std::size_t BuiltinTagCount();

// Every built-in tag, in registration order.
void RegisterBuiltinTags(CTagTable& table);

}  // namespace kavelin
