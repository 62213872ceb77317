// The restore record's bookkeeping and its members in a game slot.
#include "engine/save_record.h"

namespace kavelin {

namespace {

// A text state object read through the message layers' factory. The stream reads containers of
// default-constructed elements, so the factory of the record being read is reached through this
// pointer, set only while CSaveRecord::Read runs (on the main thread).
IMessageLayerRestore* g_snapshot_factory = nullptr;

class CSnapshotSlot final : public ISerializable {
 public:
  void serialize(CSerializer& stream) const override {
    if (value) value->serialize(stream);
  }
  void deserialize(CSerializer& stream) override {
    value = g_snapshot_factory ? g_snapshot_factory->MakeSnapshot() : nullptr;
    if (value) value->deserialize(stream);
  }
  std::shared_ptr<ISerializable> value;
};

}  // namespace

void CSaveRecord::PageBreak(const std::string& layer) {
  for (auto [latest, at_break] :
       {std::pair{kProhibitLatest, kProhibitAtBreak}, std::pair{kIndentLatest, kIndentAtBreak}}) {
    if (auto node = restore_[latest].extract(layer)) restore_[at_break][layer] = std::move(node.mapped());
  }
}

void CSaveRecord::Clear() {
  page_tags_.clear();
  snapshots_.clear();
  for (auto& slot : restore_) slot.clear();
  sound_ = SSound();
}

void CSaveRecord::Write(CSerializer& stream) const {
  stream.Write(kMemberPageTags, page_tags_);
  stream.Write(kMemberSnapshots, snapshots_);
  stream.Write(kMemberRestoreA, restore_[kProhibitAtBreak]);
  stream.Write(kMemberRestoreB, restore_[kProhibitLatest]);
  stream.Write(kMemberRestoreC, restore_[kIndentAtBreak]);
  stream.Write(kMemberRestoreD, restore_[kIndentLatest]);
  stream.Write(kMemberSeTags, sound_.se_tags);
  stream.Write(kMemberBgmActive, sound_.bgm_active);
  if (sound_.bgm_active) stream.Write(kMemberBgmTag, sound_.bgm_tag);
}

void CSaveRecord::Read(CSerializer& stream) {
  Clear();
  stream.Read(kMemberPageTags, page_tags_);
  if (message_layers_) {
    // Without a factory the objects cannot be read, and the member is left alone.
    std::map<std::string, std::vector<CSnapshotSlot>> slots;
    g_snapshot_factory = message_layers_;
    stream.Read(kMemberSnapshots, slots);
    g_snapshot_factory = nullptr;
    for (auto& [layer, list] : slots) {
      for (CSnapshotSlot& slot : list) {
        if (slot.value) snapshots_[layer].push_back(std::move(slot.value));
      }
    }
  }
  stream.Read(kMemberRestoreA, restore_[kProhibitAtBreak]);
  stream.Read(kMemberRestoreB, restore_[kProhibitLatest]);
  stream.Read(kMemberRestoreC, restore_[kIndentAtBreak]);
  stream.Read(kMemberRestoreD, restore_[kIndentLatest]);
  stream.Read(kMemberSeTags, sound_.se_tags);
  stream.Read(kMemberBgmActive, sound_.bgm_active);
  if (sound_.bgm_active) stream.Read(kMemberBgmTag, sound_.bgm_tag);
}

}  // namespace kavelin
