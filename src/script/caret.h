// The interpreter context: where execution stands (script and block), the run state with what a
// wait in progress waits for, and the tags queued to run before the next block of the script.
// A call saves a copy of the whole context, so a return resumes any wait exactly as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "persist/serializable.h"
#include "persist/serializer.h"
#include "script/script_block.h"

namespace kavelin {

class CCaret final : public ISerializable {
 public:
  enum EWait : std::size_t {
    kWaitTime,       // the wake time ends the wait
    kWaitText,       // the current page's text tweens are done
    kWaitOldLines,   // the tweens of the lines being cleared away are done
    kWaitSound,      // sound_id no longer plays sound_handle
    kWaitLayer,      // layer_id runs no animation
    kWaitCount,
  };

  // Member ids of the saved form. 5 was the wake time in older saves; it is only read.
  static constexpr MemberId kMemberState = 1;
  static constexpr MemberId kMemberPreviousState = 2;
  static constexpr MemberId kMemberScript = 3;
  static constexpr MemberId kMemberIndex = 4;
  static constexpr MemberId kMemberOldWakeTime = 5;
  static constexpr MemberId kMemberQueue = 6;
  static constexpr MemberId kMemberBlock = 8;

  bool AnyWait() const;
  void ClearWaits();

  // The values members 1 and 2 get: a context waiting for a condition is saved as running (the
  // loaded game goes on after the wait), one in a state of 5 and above as the state it will
  // restore to.
  void SavedStates(std::int32_t& state_out, std::int32_t& previous_out) const;

  void serialize(CSerializer& stream) const override;
  // Reads a saved context into this one. Wake time, wait flags and ids are never stored, so they
  // come back cleared; member 5 is kept aside for FinishLoad.
  void deserialize(CSerializer& stream) override;
  // Called once a loaded context is in place, with the clock of this run. An older save's wake
  // time is a clock value of another run: in a timed wait (state 4), where the wake time is the
  // only thing that ends the wait, it becomes "now" so the wait ends on the first frame; in every
  // other state it is dropped.
  void FinishLoad(std::uint32_t now);

  std::string script;            // empty in a handler-only context
  std::int32_t index = 0;        // the next block to run
  std::uint32_t wake_time = 0;   // engine clock (ms); 0 = none
  std::array<bool, kWaitCount> waits{};
  std::string sound_id;
  std::int32_t sound_handle = 0;
  std::string layer_id;
  // Run before the next block of the script, front first. Usually empty or one tag.
  std::vector<CScriptBlock> queue;
  // The block at index, refreshed before saving; lets a loaded save find its place again.
  CScriptBlock block;
  std::int32_t state = 0;
  std::int32_t previous_state = 0;

 private:
  std::uint32_t loaded_wake_time_ = 0;
};

}  // namespace kavelin
