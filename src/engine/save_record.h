// The restore record: what the message, text and sound tags remember so that a load can rebuild
// the visible state by running their tags again. The tags fill it as they run (never while
// replaying), the engine's reset empties it, every game slot stores it and each load rebuilds it.
// The layer tags keep their part (layerTags) in CLayerScene.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "persist/serializer.h"
#include "script/script_block.h"

namespace kavelin {

// What a load asks of the message layers while it rebuilds them. The message-layer code installs
// one (CSaveRecord::SetMessageLayers); without it the records are still saved and loaded, and the
// page tags are replayed without switching layers.
class IMessageLayerRestore {
 public:
  virtual ~IMessageLayerRestore() = default;
  // An empty text state object of a message layer, to read a saved one into.
  virtual std::unique_ptr<ISerializable> MakeSnapshot() = 0;
  // Creates the message layer unless it exists.
  virtual void EnsureLayer(const std::string& name) = 0;
  // The layer gets its text state back (the newest saved snapshot).
  virtual void GiveSnapshot(const std::string& name, const ISerializable& snapshot) = 0;
  virtual void MakeCurrent(const std::string& name) = 0;
  virtual std::string CurrentLayer() const = 0;
  // The page replayed into the current layer is closed; scene: a scein was the last scene tag.
  virtual void ClosePage(bool scene) = 0;
  // Every layer is back: the click-wait glyph layers are hidden.
  virtual void AfterReplay() {}
};

class CSaveRecord {
 public:
  using Tags = std::vector<CScriptBlock>;
  using Snapshot = std::shared_ptr<ISerializable>;

  // Member ids in a game slot.
  static constexpr MemberId kMemberPageTags = 24;
  static constexpr MemberId kMemberSnapshots = 25;
  static constexpr MemberId kMemberRestoreA = 66;
  static constexpr MemberId kMemberRestoreB = 67;
  static constexpr MemberId kMemberRestoreC = 75;
  static constexpr MemberId kMemberRestoreD = 76;
  static constexpr MemberId kMemberSeTags = 53;
  static constexpr MemberId kMemberBgmActive = 28;
  static constexpr MemberId kMemberBgmTag = 29;

  // ---- message layers (print, rt, rp, scein, sceout, font and the other page tags) ----
  // layer -> the tags that built its current page, in order.
  const std::map<std::string, Tags>& page_tags() const { return page_tags_; }
  void AppendPageTag(const std::string& layer, const CScriptBlock& tag) { page_tags_[layer].push_back(tag); }
  // A page break (rp) or a cleared layer starts an empty page.
  void ClearPage(const std::string& layer) { page_tags_.erase(layer); }
  // layer -> history of text state objects; the newest is given back after a load.
  const std::map<std::string, std::vector<Snapshot>>& snapshots() const { return snapshots_; }
  void PushSnapshot(const std::string& layer, Snapshot snapshot) { snapshots_[layer].push_back(std::move(snapshot)); }
  void ClearSnapshots(const std::string& layer) { snapshots_.erase(layer); }
  // prohibit (kProhibit) and indent/wordparts (kIndent): the tag in force since the last page
  // break (A, C: replayed by a load) and the latest one since then (B, D: kept only).
  enum ERestoreSlot { kProhibitAtBreak, kProhibitLatest, kIndentAtBreak, kIndentLatest, kRestoreSlots };
  const std::map<std::string, CScriptBlock>& restore_tags(ERestoreSlot slot) const { return restore_[slot]; }
  void SetRestoreTag(ERestoreSlot slot, const std::string& layer, const CScriptBlock& tag) {
    restore_[slot][layer] = tag;
  }
  // rp: the latest prohibit and indent tags of the layer become the ones in force at the break.
  void PageBreak(const std::string& layer);

  // ---- sounds ----
  // What the sound tags write: the music to start again after a load (inactive once stopped; a
  // fade or pan after the start edits the stored tag) and, by SE id, the tag that plays it looped
  // (a one-shot effect stores an empty tag: nothing to replay).
  struct SSound {
    bool bgm_active = false;
    CScriptBlock bgm_tag;
    std::map<std::string, CScriptBlock> se_tags;
  };
  SSound& sound() { return sound_; }
  const SSound& sound() const { return sound_; }
  const std::map<std::string, CScriptBlock>& se_tags() const { return sound_.se_tags; }
  bool bgm_active() const { return sound_.bgm_active; }
  const CScriptBlock& bgm_tag() const { return sound_.bgm_tag; }

  // The engine's reset.
  void Clear();

  // The members above, in the order a game slot holds them. Reading replaces the whole record;
  // snapshots are read only through the installed message-layer restore.
  void Write(CSerializer& stream) const;
  void Read(CSerializer& stream);

  void SetMessageLayers(IMessageLayerRestore* restore) { message_layers_ = restore; }
  IMessageLayerRestore* message_layers() const { return message_layers_; }

 private:
  std::map<std::string, Tags> page_tags_;
  std::map<std::string, std::vector<Snapshot>> snapshots_;
  std::map<std::string, CScriptBlock> restore_[kRestoreSlots];
  SSound sound_;
  IMessageLayerRestore* message_layers_ = nullptr;  // not owned
};

}  // namespace kavelin
