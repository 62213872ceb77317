// The interpreter context and its saved form.
#include "script/caret.h"

#include <algorithm>

namespace kavelin {

void CBlockRecord::serialize(CSerializer& stream) const {
  stream.Write(2, block.GetLine());
  stream.Write(3, block.GetName());
  stream.Write(4, block.GetAttributes());
}

void CBlockRecord::deserialize(CSerializer& stream) {
  std::int32_t old_kind = -1;
  std::int32_t line = 0;
  std::string name;
  CScriptBlock::Attributes attributes;
  stream.Read(1, old_kind);
  stream.Read(2, line);
  stream.Read(3, name);
  stream.Read(4, attributes);
  if (stream.HasMember(1) && old_kind == 0) {
    attributes["data"] = std::move(name);
    name = "print";
  }
  block = CScriptBlock(std::move(name), std::move(attributes), line);
}

bool CCaret::AnyWait() const { return std::any_of(waits.begin(), waits.end(), [](bool on) { return on; }); }

void CCaret::ClearWaits() {
  wake_time = 0;
  waits.fill(false);
  sound_id.clear();
  sound_handle = 0;
  layer_id.clear();
}

void CCaret::SavedStates(std::int32_t& state_out, std::int32_t& previous_out) const {
  if (AnyWait()) {
    state_out = 0;
    previous_out = state;
  } else if (state >= 5) {
    state_out = previous_state;
    previous_out = previous_state;
  } else {
    state_out = state;
    previous_out = previous_state;
  }
}

void CCaret::serialize(CSerializer& stream) const {
  std::int32_t saved_state = 0;
  std::int32_t saved_previous = 0;
  SavedStates(saved_state, saved_previous);
  stream.Write(kMemberState, saved_state);
  stream.Write(kMemberPreviousState, saved_previous);
  stream.Write(kMemberScript, script);
  stream.Write(kMemberIndex, index);
  std::vector<CBlockRecord> records;
  records.reserve(queue.size());
  for (const CScriptBlock& tag : queue) records.emplace_back(tag);
  stream.Write(kMemberQueue, records);
  stream.Write(kMemberBlock, CBlockRecord(block));
}

void CCaret::deserialize(CSerializer& stream) {
  CCaret loaded;
  stream.Read(kMemberState, loaded.state);
  stream.Read(kMemberPreviousState, loaded.previous_state);
  stream.Read(kMemberScript, loaded.script);
  stream.Read(kMemberIndex, loaded.index);
  stream.Read(kMemberOldWakeTime, loaded.loaded_wake_time_);
  std::vector<CBlockRecord> records;
  stream.Read(kMemberQueue, records);
  loaded.queue.reserve(records.size());
  for (CBlockRecord& record : records) loaded.queue.push_back(std::move(record.block));
  CBlockRecord block_record;
  stream.Read(kMemberBlock, block_record);
  loaded.block = std::move(block_record.block);
  *this = std::move(loaded);
}

void CCaret::FinishLoad(std::uint32_t now) {
  wake_time = 0;
  if (state == 4 && loaded_wake_time_ != 0) wake_time = now == 0 ? 1 : now;
  loaded_wake_time_ = 0;
}

}  // namespace kavelin
