// The interpreter context and its saved form.
#include "script/caret.h"

#include <algorithm>

namespace kavelin {

bool CCaret::AnyWait() const { return std::any_of(waits.begin(), waits.end(), [](bool on) { return on; }); }

// Clears every wait flag along with the data those waits check. A wake time of 0 means none.
void CCaret::ClearWaits() {
  wake_time = 0;
  waits.fill(false);
  sound_id.clear();
  sound_handle = 0;
  layer_id.clear();
}

// Example: with no wait set, state 6 and previous 2 save as 2 and 2. With a wait set and state 4,
// they save as 0 and 4.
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
  stream.Write(kMemberQueue, queue);
  stream.Write(kMemberBlock, block);
}

void CCaret::deserialize(CSerializer& stream) {
  // Reading into a fresh context and moving it in leaves every unsaved member (waits, ids, wake
  // time) at its default.
  CCaret loaded;
  stream.Read(kMemberState, loaded.state);
  stream.Read(kMemberPreviousState, loaded.previous_state);
  stream.Read(kMemberScript, loaded.script);
  stream.Read(kMemberIndex, loaded.index);
  stream.Read(kMemberOldWakeTime, loaded.loaded_wake_time_);
  stream.Read(kMemberQueue, loaded.queue);
  stream.Read(kMemberBlock, loaded.block);
  *this = std::move(loaded);
}

void CCaret::FinishLoad(std::uint32_t now) {
  wake_time = 0;
  // Example: in state 4 with an old wake time of 12345 and now at 0, wake_time becomes 1, because
  // 0 would mean no wait time at all.
  if (state == 4 && loaded_wake_time_ != 0) wake_time = now == 0 ? 1 : now;
  loaded_wake_time_ = 0;
}

}  // namespace kavelin
