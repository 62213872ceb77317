// The layer tags' records: per-layer tag lists and installed pointer-event tags, kept in step with
// deletions and renames of the tree.
#include "engine/layer_scene.h"

#include <algorithm>

#include "display/tween.h"

namespace kavelin {

// The pointer refers into the map and stays valid only until that id's entry is erased or
// replaced.
const CLayerScene::Tags* CLayerScene::FindTags(const std::string& id) const {
  const auto it = layer_tags_.find(id);
  return it == layer_tags_.end() ? nullptr : &it->second;
}

// Any tags already recorded for the id are discarded.
void CLayerScene::StartTags(const std::string& id, const CScriptBlock& tag) { layer_tags_[id] = {tag}; }

// Creates the entry if the id has none yet.
void CLayerScene::AppendTag(const std::string& id, const CScriptBlock& tag) { layer_tags_[id].push_back(tag); }

// The search runs from the back and matches any tag with the same name as the new one. Attributes
// absent from the new tag keep their old values on the matched tag.
void CLayerScene::MergeProperties(const std::string& id, const CScriptBlock& tag) {
  Tags& tags = layer_tags_[id];
  const auto last =
      std::find_if(tags.rbegin(), tags.rend(), [&](const CScriptBlock& t) { return t.GetName() == tag.GetName(); });
  if (last == tags.rend()) {
    tags.push_back(tag);
    return;
  }
  for (const auto& [key, value] : tag.GetAttributes()) last->SetAttribute(key, value);
}

void CLayerScene::RemoveTags(const std::string& id, const std::function<bool(const CScriptBlock&)>& drop) {
  const auto it = layer_tags_.find(id);
  if (it == layer_tags_.end()) return;
  std::erase_if(it->second, drop);
  // An entry left with no tags is erased, so the map never holds empty lists. The same rule
  // applies to event_tags_ below.
  if (it->second.empty()) layer_tags_.erase(it);
}

// Keyed by the tag's name, so installing the same seton tag again replaces the earlier one.
void CLayerScene::SetEventTag(const std::string& id, const CScriptBlock& tag) { event_tags_[id][tag.GetName()] = tag; }

void CLayerScene::RemoveEventTag(const std::string& id, const std::string& seton_name) {
  const auto it = event_tags_.find(id);
  if (it == event_tags_.end()) return;
  it->second.erase(seton_name);
  if (it->second.empty()) event_tags_.erase(it);
}

void CLayerScene::Forget(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    layer_tags_.erase(id);
    event_tags_.erase(id);
  }
}

void CLayerScene::Move(const std::vector<std::string>& old_ids, const std::string& old_root,
                       const std::string& new_root) {
  // Taken out first: a new id may equal an old one of the same subtree.
  std::map<std::string, Tags> tags;
  std::map<std::string, std::map<std::string, CScriptBlock>> events;
  for (const std::string& id : old_ids) {
    // The prefix is replaced by cutting old_root.size() characters off the id. Example: old_root
    // "a.b", new_root "x" and id "a.b.c" give "x.c".
    const std::string moved = new_root + id.substr(std::min(old_root.size(), id.size()));
    if (auto node = layer_tags_.extract(id)) tags[moved] = std::move(node.mapped());
    if (auto node = event_tags_.extract(id)) events[moved] = std::move(node.mapped());
  }
  // Insertion uses assignment, so an entry already stored at a destination id is overwritten.
  for (auto& [id, list] : tags) {
    for (CScriptBlock& tag : list) tag.SetAttribute("id", id);
    layer_tags_[id] = std::move(list);
  }
  for (auto& [id, map] : events) {
    for (auto& [name, tag] : map) tag.SetAttribute("id", id);
    event_tags_[id] = std::move(map);
  }
}

CLayerScene::CLayerScene() = default;
CLayerScene::~CLayerScene() = default;

void CLayerScene::Clear() {
  layer_tags_.clear();
  event_tags_.clear();
  // No wait survives a reset; the queue's tweens then go without resuming anything.
  tween_waits->waiting.clear();
  queue_targets.clear();
  queue_syncs.clear();
  open_queue.reset();
}

}  // namespace kavelin
