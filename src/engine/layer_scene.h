// What the layer tags remember beside the layer tree: the tags that built each layer (replayed by
// a load to rebuild it), the pointer-event tags the seton tags installed, and the last screenshot.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "script/script_block.h"

namespace kavelin {

class CTweenQueue;

// The synced tweens the interpreter waits for. Each synced tween holds a token that takes its
// number out when the tween is destroyed, whether it completed or was killed, so a wait always
// ends with its tween.
struct STweenWaits {
  std::set<std::uint64_t> waiting;
  std::uint64_t last = 0;
};

class CLayerScene {
 public:
  using Tags = std::vector<CScriptBlock>;

  // layer id -> the tags that recreate it, in the order they ran.
  const std::map<std::string, Tags>& layer_tags() const { return layer_tags_; }
  const Tags* FindTags(const std::string& id) const;
  // The entry becomes this tag alone (lyc, anime "init").
  void StartTags(const std::string& id, const CScriptBlock& tag);
  void AppendTag(const std::string& id, const CScriptBlock& tag);
  // Merged into the entry's last lyprop (the new attributes win), else appended.
  void MergeProperties(const std::string& id, const CScriptBlock& tag);
  // Drops the entry's tags for which drop is true.
  void RemoveTags(const std::string& id, const std::function<bool(const CScriptBlock&)>& drop);

  // layer id -> seton tag name -> the installed tag.
  const std::map<std::string, std::map<std::string, CScriptBlock>>& event_tags() const { return event_tags_; }
  void SetEventTag(const std::string& id, const CScriptBlock& tag);
  void RemoveEventTag(const std::string& id, const std::string& seton_name);

  // The ids of a deleted subtree lose everything stored under them.
  void Forget(const std::vector<std::string>& ids);
  // A moved subtree: every entry of old_ids (old_root or below it) moves to new_root followed by
  // the rest of its id, and the "id" attribute of each stored tag names the new place.
  void Move(const std::vector<std::string>& old_ids, const std::string& old_root, const std::string& new_root);

  // A loaded game's records, in place of the current ones.
  void SetRecords(std::map<std::string, Tags> layer_tags,
                  std::map<std::string, std::map<std::string, CScriptBlock>> event_tags) {
    layer_tags_ = std::move(layer_tags);
    event_tags_ = std::move(event_tags);
  }

  // The engine's reset: every record, the open tweenset and the tween waits go; the screenshot
  // stays.
  void Clear();

  CLayerScene();
  ~CLayerScene();
  CLayerScene(const CLayerScene&) = delete;
  CLayerScene& operator=(const CLayerScene&) = delete;

  // tweenset: the queue being filled (null when none is open), the targets to attach it to, and
  // the synced tweens /tweenset waits for.
  std::unique_ptr<CTweenQueue> open_queue;
  std::vector<std::string> queue_targets;
  std::vector<std::uint64_t> queue_syncs;
  // Shared with the tokens of synced tweens; they see it gone once the engine is.
  std::shared_ptr<STweenWaits> tween_waits = std::make_shared<STweenWaits>();

  // takess: the capture and where the game area starts in it.
  SurfacePtr screenshot;
  int screenshot_left = 0;
  int screenshot_top = 0;
  int screenshot_width = 0;  // the game area's size in the capture
  int screenshot_height = 0;

 private:
  std::map<std::string, Tags> layer_tags_;
  std::map<std::string, std::map<std::string, CScriptBlock>> event_tags_;
};

}  // namespace kavelin
