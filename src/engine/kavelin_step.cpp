// One frame: the subsystems' updates, the mode keys, and the interpreter with its run states.
#include "engine/kavelin.h"

#include "engine/engine_controls.h"
#include "platform/clock.h"

namespace kavelin {

namespace {
// Tested only while the debug mode is nonzero and the wait is not a timed one; a press discards
// and reloads the scripts and shows the reload message box.
constexpr int kVirtualKeyF5 = 116;
// Appended to each script name that ReloadScripts reports as failed after that key press.
constexpr const char kScriptMissing[] = "ファイルが見つかりません。";

// Wrap-safe: t lies strictly in the past of now.
bool IsPast(std::uint32_t t, std::uint32_t now) { return static_cast<std::int32_t>(now - t) > 0; }

// Wake times use 0 for "none", so a sum that wraps to exactly 0 is stored as 1: now 0xFFFFFC18
// plus a 1000 ms wait wraps to 0 and becomes 1.
constexpr std::uint32_t NonZero(std::uint32_t t) { return t == 0 ? 1 : t; }
}  // namespace

// Stores the state being left as previous_state so RestoreState can swap back, updates touch hold,
// then runs the new state's entry effects; setting the current state again runs them again and
// overwrites previous_state.
void CKavelin::SetState(std::int32_t state) {
  if (caret_.state == kStateHalted) return;
  const std::int32_t left = caret_.state;
  caret_.previous_state = left;
  caret_.state = state;
  SwitchTouchHold();
  switch (state) {
    case kStateRunning:
      // The click-wait-out handler runs only on the change from click wait to running, before the
      // waits are cleared.
      if (left == kStateClickWait) CallLuaHandler(click_wait_out_handler_, "onClickWaitOut");
      caret_.ClearWaits();
      services_.messages->HideClickGlyph();
      break;
    case kStateClickWait:
      CallLuaHandler(click_wait_in_handler_, "onClickWaitIn");
      // A click wait and a stop save automatically; AutomaticSave skips this while command or
      // control skip is in effect.
      AutomaticSave();
      break;
    case kStateStop:
      AutomaticSave();
      break;
    case kStateHidden:
      DispatchEngineEvent(EEngineEvent::kHideIn);
      break;
    case kStateBacklog:
      DispatchEngineEvent(EEngineEvent::kBacklogIn);
      break;
    case kStateQuit:
      services_.save_data->Save("", true);
      break;
    default:
      break;
  }
}

// Swaps state and previous_state, so calling it twice in a row goes back and forth; it is meant
// for leaving the states 5 to 9.
void CKavelin::RestoreState() {
  const std::int32_t left = caret_.state;
  caret_.state = caret_.previous_state;
  caret_.previous_state = left;
  SwitchTouchHold();
  // Swapped out first so that events posted while dispatching go to a fresh list, not this loop;
  // held events run newest first, each in the context the previous dispatch left.
  std::vector<CScriptBlock> pending;
  pending.swap(pending_events_);
  for (auto event = pending.rbegin(); event != pending.rend(); ++event) DispatchEvent(*event);
  if (left == kStateHidden) DispatchEngineEvent(EEngineEvent::kHideOut);
  if (left == kStateBacklog) DispatchEngineEvent(EEngineEvent::kBacklogOut);
}

// Touch hold is on only in a click wait with auto mode allowed; it is recomputed on every state
// change and on Return.
void CKavelin::SwitchTouchHold() {
  services_.touch->SetUseTouchHold(caret_.state == kStateClickWait && modes_.auto_allowed);
}

// AutosaveMode 2 writes a named file; any other mode saves with an empty name.
void CKavelin::AutomaticSave() {
  if (IsSkipping()) return;
  if (services_.save_data->AutosaveMode() == 2) {
    services_.save_data->Save("autosave.dat", false);
  } else {
    services_.save_data->Save("", false);
  }
}

// name is the member itself: a handler that fails is logged and cleared, so it is not called again
// until the game sets it anew. Without attributes it is called bare, with them as a function
// taking them.
void CKavelin::CallLuaHandler(std::string& name, const char* role, const CScriptBlock::Attributes& attributes) {
  if (name.empty()) return;
  std::string error;
  const bool failed = attributes.empty() ? services_.lua->CallHandler(name, error)
                                         : services_.lua->CallFunction(name, attributes, error);
  if (failed) {
    Log(1, std::string("[Lua] ") + role + " " + name + ": " + error);
    name.clear();
  }
}

void CKavelin::CallSaveHandler(bool load, const std::string& file) {
  CallLuaHandler(load ? load_handler_ : save_handler_, load ? "onLoad" : "onSave", {{"file", file}});
}

// Order matters: the pending resize comes before the updates, the controls before input so an
// ending dialog lets its input through, deferred calls before the frame handler, and the mode keys
// may end the frame before the interpreter.
void CKavelin::Step(std::uint32_t now) {
  frame_time_ = now;
  if (restored_size_pending_) HandleRestoredSize();
  // The dialog may end here and return to the previous state, whose input then runs.
  controls_->Update(now);
  if (caret_.state != kStateDialog) services_.input->Update(now);
  services_.stage->Update(now);
  services_.sound->Update(now);
  services_.debug->Poll();
  // Swapped out before running, so a call deferred by a deferred call waits for the next frame.
  if (!deferred_.empty()) {
    std::vector<std::function<void()>> calls;
    calls.swap(deferred_);
    for (auto& call : calls) call();
  }
  CallLuaHandler(frame_handler_, "onEnterFrame");
  // Runs before the interpreter, so a tag that changes s.bgmvol, s.sevol or s.videovol is heard
  // from the next frame.
  ApplyVolumes();
  // The signed difference stays right across clock wrap; last_mouse_move_ 0 means hidden already.
  // With a delay of 3000 and a move at 10000, the cursor hides at frame time 13000.
  if (cursor_hide_delay_ != 0 && last_mouse_move_ != 0 &&
      static_cast<std::int32_t>(now - last_mouse_move_) >= static_cast<std::int32_t>(cursor_hide_delay_)) {
    services_.platform->ShowCursor(false);
    cursor_hidden_ = true;
    last_mouse_move_ = 0;
  }
  if (HandleModeKeys()) return;
  RunInterpreter(now);
}

// True ends the frame: after auto mode or command skip is turned off, after avoid is turned on,
// and on every frame avoid is on, including the one that turns it off. Control skip follows the
// held role without ending the frame.
bool CKavelin::HandleModeKeys() {
  IEngineInput& input = *services_.input;
  if (modes_.auto_on && input.IsRoleDown(modes_.auto_stop_by_click ? kRoleAutoOffByClick : kRoleAutoOff)) {
    SetAutoMode(false);
    return true;
  }
  if (modes_.command_skip && input.IsRoleDown(kRoleCommandSkipOff)) {
    SetCommandSkip(false);
    return true;
  }
  const bool held = input.IsRoleHeld(kRoleControlSkip);
  if (modes_.control_skip && !held) {
    SetControlSkip(false);
  } else if (!modes_.control_skip && held && modes_.skip_allowed) {
    SetControlSkip(true);
  }
  if (!modes_.avoid_file.empty()) {
    if (!modes_.avoid_on) {
      if (input.IsRoleDown(kRoleAvoidOn)) {
        SetAvoid(true);
        return true;
      }
    } else {
      if (input.IsRoleDown(kRoleAvoidOff)) SetAvoid(false);
      return true;
    }
  }
  return false;
}

// busy_start_ is taken once per frame, so RunBlocks' time cap covers every return to running
// within the frame.
void CKavelin::RunInterpreter(std::uint32_t now) {
  IEngineInput& input = *services_.input;
  busy_start_ = services_.clock->Now();
  for (;;) {
    switch (caret_.state) {
      case kStateRunning:
        if (RunBlocks()) return;
        break;
      case kStateClickWait:
      case kStateStop:
      case kStateTimedWait:
        if (StepWait(now)) return;
        break;
      case kStateTransition:
        // Only a decide or skipping cuts the transition short; if the state is still a transition
        // afterwards the frame ends.
        if (input.IsRoleDown(kRoleDecide) || IsSkipping()) {
          services_.stage->FinishTransition();
          variables_.SetInt("s.clickskip", 1);
        }
        if (caret_.state == kStateTransition) return;
        break;
      case kStateHidden:
        if (input.IsRoleDown(kRoleShow)) {
          RestoreState();
          services_.stage->ShowHiddenLayers();
        }
        if (caret_.state == kStateHidden) return;
        break;
      case kStateBacklog:
        if (services_.backlog->Update(input.IsRoleDown(kRoleBacklogUp), input.IsRoleDown(kRoleBacklogDown)) ||
            input.IsRoleDown(kRoleBacklogClose)) {
          services_.backlog->Close();
          RestoreState();
          services_.stage->ShowHiddenLayers();
        }
        if (caret_.state == kStateBacklog) return;
        break;
      case kStateVideo: {
        // The video's skip mode says who may cut it short: 1 the decide role or skipping, 2 the
        // cancel role, any other nobody. Its end only resumes the script.
        const bool cut = (modes_.video_skip == 1 && (input.IsRoleDown(kRoleDecide) || IsSkipping())) ||
                         (modes_.video_skip == 2 && input.IsRoleDown(kRoleMenuOpen));
        if (cut && services_.sound->IsVideoPlaying()) {
          services_.sound->StopVideo();
          variables_.SetInt("s.clickskip", 1);
        }
        if (!services_.sound->IsVideoPlaying()) RestoreState();
        if (caret_.state == kStateVideo) return;
        break;
      }
      case kStateHttp:
        // The cancel flag is checked before completion, so a finished request with s.http.cancel
        // set still goes through CancelWait.
        if (variables_.GetInt("s.http.cancel") != 0) {
          services_.http->CancelWait();
          RestoreState();
        } else if (services_.http->IsWaitDone()) {
          RestoreState();
        }
        if (caret_.state == kStateHttp) return;
        break;
      default:  // 9 to 14: nothing runs in the frame step
        return;
    }
    // A wait that ended into anything but running (a restored wait state) is checked next frame,
    // unless a debug skip runs on through the waits.
    if (caret_.state != kStateRunning && debug_skip_target_ < 0) return;
  }
}

// Queued tags run before the next script block, so a handler queued by DispatchEvent runs first.
// True ends the frame: on the time cap, on quit, or on leaving running outside a debug skip.
bool CKavelin::RunBlocks() {
  IClock& clock = *services_.clock;
  std::uint32_t count = 0;
  while (caret_.state == kStateRunning) {
    // A script that never waits must not hold the window: after the time limit the rest of the
    // run continues in the next frame.
    if ((++count & 63) == 0 &&
        static_cast<std::int32_t>(clock.Now() - busy_start_) >= static_cast<std::int32_t>(kBusyFrameLimitMs)) {
      // The warning is logged at most once while busy_logged_ stays set.
      if (!busy_logged_) {
        busy_logged_ = true;
        Log(1, caret_.script + ": the script ran " + std::to_string(kBusyFrameLimitMs) +
                   " ms without waiting; the rest continues frame by frame");
      }
      return true;
    }
    if (!caret_.queue.empty()) {
      CScriptBlock tag = std::move(caret_.queue.front());
      caret_.queue.erase(caret_.queue.begin());
      ExecuteTag(std::move(tag), false);
    } else {
      const SScriptCursor& cursor = CurrentScript();
      const std::int32_t index = caret_.index;
      // Past the last block or with no loaded script, the context returns to its caller; with an
      // empty call stack the game enters the quit state.
      if (!cursor.script || index < 0 || static_cast<std::size_t>(index) >= cursor.script->blocks.size()) {
        if (Return()) {
          SetState(kStateQuit);
          services_.input->StopWaiting();
          return true;
        }
        continue;
      }
      const CScriptBlock& block = cursor.script->blocks[static_cast<std::size_t>(index)];
      // Blocks named alreadyread neither mark themselves nor change s.status.alreadyread. A newly
      // inserted index is unread: command skip stops unless unread skipping is allowed, and the
      // status goes to 0; a known index sets it to 1.
      if (modes_.already_read_tracking && block.GetName() != "alreadyread") {
        const bool unread = cursor.read->insert(index).second;
        if (unread) {
          if (modes_.command_skip && !modes_.skip_unread_allowed) SetCommandSkip(false);
          if (variables_.GetInt("s.status.alreadyread") == 1) variables_.SetInt("s.status.alreadyread", 0);
        } else if (variables_.GetInt("s.status.alreadyread") == 0) {
          variables_.SetInt("s.status.alreadyread", 1);
        }
      }
      // Copied because the tag may reload the scripts and clear cursor_, which would leave a
      // reference into the old script dangling.
      CScriptBlock copy = block;
      // Advanced before executing, so a jump sets its own index and a call saves a context that
      // resumes after this tag.
      ++caret_.index;
      ExecuteTag(std::move(copy), false);
    }
  }
  // A debug skip goes on through the waits in this frame; the wait step ends them.
  return caret_.state == kStateQuit || debug_skip_target_ < 0;
}

// Re-resolved when the context's script name changes, or on every call while the script fails to
// load; read points into read_map_, whose elements keep their address, and is set only for a
// loaded script.
const CKavelin::SScriptCursor& CKavelin::CurrentScript() {
  if (cursor_.name != caret_.script || !cursor_.script) {
    cursor_ = {};
    cursor_.name = caret_.script;
    std::string name = caret_.script;
    if (!name.empty() && !LoadScript(name)) cursor_.script = FindScript(name);
    if (cursor_.script) cursor_.read = &read_map_[caret_.script];
  }
  return cursor_;
}

// False when the wait ended into running, so RunInterpreter goes on running blocks in this frame.
bool CKavelin::StepWait(std::uint32_t now) {
  IEngineInput& input = *services_.input;
  const std::int32_t state = caret_.state;
  // During a debug skip, reaching the target index or a stop ends the skip; a timed wait is passed
  // at once, and a click wait is treated below like a decide press.
  if (debug_skip_target_ >= 0) {
    if (caret_.index >= debug_skip_target_ || state == kStateStop) {
      EndDebugSkip();
    } else if (state == kStateTimedWait) {
      SetState(kStateRunning);
      return false;
    }
  }
  // Timed waits take no keys, touches or menus; only the wake time and the flagged waits end them.
  if (state != kStateTimedWait) {
    for (const auto& [key, handler] : key_handlers_) {
      // A key handler fires on the key's repeats too unless its "keyrepeat" is "0".
      const bool repeats = handler.GetAttribute("keyrepeat") != "0";
      // DispatchEvent returns false once dispatched, so the first firing handler, in ascending key
      // order, ends the frame.
      if ((input.IsKeyDown(key) || (repeats && input.IsKeyRepeating(key))) && !DispatchEvent(handler)) return true;
    }
    std::int32_t direction = 0, previous = 0;
    if (services_.touch->PollDirectionChange(direction, previous)) {
      variables_.SetInt("s.status.screendirection", direction);
      variables_.SetInt("s.status.screendirectionprevious", previous);
      DispatchEngineEvent(EEngineEvent::kDirectionChange);
      // The direction handler may move the context: a switch to running continues this frame, any
      // other new state ends it.
      if (caret_.state != state) return caret_.state != kStateRunning;
    }
    if (StepMenus()) return caret_.state != kStateRunning;
    // Inside the right-click menu, hide and backlog are unavailable; an exec request for the
    // backlog is used up even when it cannot open.
    if (!modes_.rclick_mode) {
      if ((modes_.hide_enabled && input.IsRoleDown(kRoleHide)) || modes_.hide_requested) {
        modes_.hide_requested = false;
        services_.stage->HideLayers();
        SetState(kStateHidden);
        return true;
      }
      if ((modes_.backlog_enabled && input.IsRoleDown(kRoleBacklogOpen)) || modes_.backlog_requested) {
        modes_.backlog_requested = false;
        if (services_.backlog->CanOpen()) {
          services_.backlog->Open();
          SetState(kStateBacklog);
          return true;
        }
      }
    }
    if (input.IsRoleDown(kRoleAutoOn) && modes_.auto_allowed) SetAutoMode(true);
    if (input.IsRoleDown(kRoleCommandSkipOn) && modes_.skip_allowed) SetCommandSkip(true);
    if (debug_mode_ != 0 && input.IsKeyDown(kVirtualKeyF5)) {
      std::vector<std::string> failed;
      ReloadScripts(true, &failed);
      for (const std::string& name : failed) Log(1, name + ": " + GameText(kScriptMissing));
    }
  }
  // Only for a state that was a click wait at entry and still is: the first press completes
  // unfinished text, a later one ends the wait.
  if (state == kStateClickWait && caret_.state == kStateClickWait) {
    IEngineMessages& messages = *services_.messages;
    if (input.IsRoleDown(kRoleDecide) || IsSkipping() || debug_skip_target_ >= 0) {
      if (messages.IsTextComplete()) {
        if (caret_.AnyWait()) variables_.SetInt("s.clickskip", 1);
        SetState(kStateRunning);
      } else {
        messages.CompleteText();
        variables_.SetInt("s.clickskip", 1);
      }
    }
    if (caret_.state == kStateClickWait && !caret_.AnyWait() && messages.IsTextComplete() && modes_.auto_on &&
        caret_.wake_time == 0) {
      // Auto mode schedules the wake once the text is complete: now 5000 with s.automodewait 1000
      // wakes after 6000.
      caret_.wake_time = NonZero(now + static_cast<std::uint32_t>(variables_.GetInt("s.automodewait")));
    }
  }
  // IsPast is strict, so the wait ends only after the wake time; in auto mode a playing sync sound
  // holds it until it stops.
  if (caret_.state == state && caret_.wake_time != 0 && IsPast(caret_.wake_time, now)) {
    if (!(modes_.auto_on && services_.sound->IsSyncSoundPlaying())) SetState(kStateRunning);
  }
  if (caret_.state == state) {
    const auto& waits = caret_.waits;
    const IEngineMessages& messages = *services_.messages;
    // Any one flagged wait that has finished ends the wait.
    const bool done =
        (waits[CCaret::kWaitText] && messages.AreTweensDone()) ||
        (waits[CCaret::kWaitOldLines] && messages.AreOldTweensDone()) ||
        (waits[CCaret::kWaitSound] && !services_.sound->IsPlaying(caret_.sound_id, caret_.sound_handle)) ||
        (waits[CCaret::kWaitLayer] && !services_.stage->IsLayerAnimating(caret_.layer_id));
    if (done) SetState(kStateRunning);
  }
  return caret_.state != kStateRunning;
}

// True when the menu was entered or left, ending this wait step.
bool CKavelin::StepMenus() {
  IEngineInput& input = *services_.input;
  if (modes_.rclick_mode) {
    if (!input.IsRoleDown(kRoleMenuLeave) && !modes_.rclick_requested) return false;
    modes_.rclick_requested = false;
    // Out of every call made inside the menu, then to its "leave" label.
    while (modes_.rclick_mode && modes_.rclick_depth > 0 && !Return()) {
    }
    if (Jump("leave", modes_.rclick_script)) {
      Log(1, modes_.rclick_script + ": " + GameText("指定された場所は見つかりません。"));
    }
    return true;
  }
  if (!(modes_.rclick_enabled && input.IsRoleDown(kRoleMenuOpen)) && !modes_.rclick_requested) return false;
  modes_.rclick_requested = false;
  // The menu does not open over its own script, and a failed call leaves menu mode off.
  if (caret_.script == modes_.rclick_script) return false;
  if (Call(modes_.rclick_script, "")) return false;
  modes_.rclick_mode = true;
  modes_.rclick_depth = 0;
  return true;
}

// The save comes before the Lua handler, so the handler runs after the save.
void CKavelin::EndDebugSkip() {
  debug_skip_target_ = -1;
  services_.save_data->Save("", true);
  CallLuaHandler(debug_skip_out_handler_, "luaOnDebugSkipOut");
}

}  // namespace kavelin
