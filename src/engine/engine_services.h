// The subsystems the engine object drives, each seen through the few operations the frame step and
// the interpreter need, with a null implementation used until the subsystem exists (and by tests
// that do not care about it). The engine owns one of each.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persist/serializable.h"
#include "script/lua_runner.h"
#include "script/script_block.h"

namespace kavelin {

class CEngineSound;
class CStage;
class IClock;
class IGraphicsRenderer;
struct SWindowEvent;

// Keyboard, mouse, wheel and pad as key-configuration roles.
class IEngineInput {
 public:
  virtual ~IEngineInput() = default;
  // A device event of the window, read by the next Update.
  virtual void HandleEvent(const SWindowEvent&) {}
  // Keyboard and pad first, then the pointer.
  virtual void Update(std::uint32_t now) = 0;
  // The role was pressed in this frame.
  virtual bool IsRoleDown(int role) = 0;
  // A key of the role is held (control skip).
  virtual bool IsRoleHeld(int role) = 0;
  // The virtual key was pressed in this frame.
  virtual bool IsKeyDown(int virtual_key) = 0;
  // The virtual key is held past the repeat delay (it repeats in this frame).
  virtual bool IsKeyRepeating(int /*virtual_key*/) { return false; }
  // A wait ended for good (the game is over): forget pending presses.
  virtual void StopWaiting() = 0;
  // A new key configuration with the default keys.
  virtual void ResetKeyConfig() = 0;
  // The key configuration as game slots store it; null when there is none.
  virtual ISerializable* KeyConfig() { return nullptr; }
  // The keyconfig tag: the comma-separated codes replace the role's keys.
  virtual void SetRoleKeys(int /*role*/, std::string_view /*keys*/) {}
  virtual void SetWheel(bool up, bool down) = 0;
  // The client pixel under a game point, through the pointer's window-to-game mapping (the identity
  // without a layout).
  virtual void GameToClient(float x, float y, int& client_x, int& client_y) const {
    client_x = static_cast<int>(std::floor(x));
    client_y = static_cast<int>(std::floor(y));
  }

  // The device code table as Lua reads it: the five queries by input code (overrides included),
  // the pointer in game coordinates and the one-frame override words.
  enum class ECodeQuery { kPush, kDown, kDownEdge, kUpEdge, kDecide };
  virtual bool QueryCode(ECodeQuery /*query*/, int /*code*/) { return false; }
  virtual void MousePoint(float& x, float& y) const { x = y = 0.0f; }
  virtual void OverrideKey(int /*code*/, unsigned /*word*/) {}
};

// The layer tree, transitions and drawing.
class IEngineStage {
 public:
  virtual ~IEngineStage() = default;
  virtual void Reset() = 0;
  // Tweens, animations and layer events.
  virtual void Update(std::uint32_t now) = 0;
  // The clock-driven part of Update only (modal loops).
  virtual void UpdateIdle(std::uint32_t now) = 0;
  virtual void Draw() = 0;
  virtual bool IsSoftwareRenderer() const = 0;
  // The renderer Draw goes through; null when there is none.
  virtual IGraphicsRenderer* GetRenderer() const { return nullptr; }
  // The layer tree the layer tags edit; null when there is none (the layer tags then do nothing).
  virtual CStage* GetStage() { return nullptr; }
  virtual bool IsTransitionRunning() const = 0;
  virtual void FinishTransition() = 0;
  // The window's client area is now width x height pixels (0 x 0 while minimized: nothing changes):
  // the renderer's back buffer, the screen layout and the pointer mapping follow it.
  virtual void OnRestoredSize(int /*width*/, int /*height*/) {}
  // The layers the hide setting lists (message window hidden), and back.
  virtual void HideLayers() = 0;
  virtual void ShowHiddenLayers() = 0;
  virtual bool IsLayerAnimating(const std::string& layer_id) const = 0;
  // The avoid file's image in front of everything; an empty name removes it.
  virtual void ShowAvoidImage(const std::string& file) = 0;
  // While suspended (an open dialog) the layers see the pointer without buttons.
  virtual void SuspendPointer(bool /*suspended*/) {}
};

// The message layers: text, the click-wait glyph and the text tweens.
class IEngineMessages {
 public:
  virtual ~IEngineMessages() = default;
  virtual void Reset() = 0;
  // Prints the text of a "print" tag into the current message layer.
  virtual void Print(const CScriptBlock& tag) = 0;
  // The current message layer shows all of its text.
  virtual bool IsTextComplete() const = 0;
  virtual void CompleteText() = 0;
  // skip_variant: the glyph shown while skipping.
  virtual void ShowClickGlyph(bool skip_variant) = 0;
  virtual void HideClickGlyph() = 0;
  virtual bool AreTweensDone() const = 0;
  virtual bool AreOldTweensDone() const = 0;
  // Appends a tag to the current message layer's page record (voice tags), rebuilt after a load.
  virtual void AppendPageTag(const CScriptBlock& /*tag*/) {}
};

// A sound object as the wait tag sees it.
struct SSoundInfo {
  std::int32_t handle = 0;      // what IsPlaying compares with
  std::uint32_t length_ms = 0;  // 0 when the length is unknown
};

// Both sound managers and full-window video.
class IEngineSound {
 public:
  virtual ~IEngineSound() = default;
  // Both managers replaced by empty ones.
  virtual void Reset() = 0;
  virtual void Update(std::uint32_t now) = 0;
  // Volumes 0 to 1000.
  virtual void ApplyVolumes(std::int32_t bgm, std::int32_t se, std::int32_t video) = 0;
  virtual void SetMuted(bool muted) = 0;
  // The managers and the sound ids the sound tags drive; null when there is none (the sound tags
  // then do nothing).
  virtual CEngineSound* GetSound() { return nullptr; }
  // The sound id still plays the handle it had when the wait began.
  virtual bool IsPlaying(const std::string& sound_id, std::int32_t handle) const = 0;
  // The sound object with the id (sound effects and voices), or nothing.
  virtual std::optional<SSoundInfo> FindSound(const std::string& /*sound_id*/) const { return std::nullopt; }
  // A sound effect of auto mode's sync list plays once (voices included).
  virtual bool IsSyncSoundPlaying() const = 0;
  virtual bool IsVideoPlaying() const = 0;
  virtual void StopVideo() = 0;
  virtual bool StartVideo(const std::string& /*os_path*/, int /*volume_mb*/) { return true; }
};

class IEngineBacklog {
 public:
  virtual ~IEngineBacklog() = default;
  virtual bool CanOpen() = 0;
  virtual void Open() = 0;
  // Scrolling roles of this frame; true when the backlog is done and wants to close.
  virtual bool Update(bool scroll_up, bool scroll_down) = 0;
  virtual void Close() = 0;
};

// Save files: the global data ("saveg.dat"), the system data ("system.dat") and the automatic save.
class IEngineSaveData {
 public:
  virtual ~IEngineSaveData() = default;
  virtual void LoadGlobal() = 0;
  virtual void LoadSystem() = 0;
  // `save` with a name; the empty name writes the global data when they changed, with_system adds
  // the system data.
  virtual void Save(const std::string& name, bool with_system) = 0;
  // Reads a save file of the save folder (a game slot, the global or the system data). True on
  // failure; nothing changed then.
  virtual bool Load(const std::string& /*name*/, bool /*save_system_first*/) { return true; }
  // 2: the automatic save writes "autosave.dat".
  virtual std::int32_t AutosaveMode() const = 0;
  // The autosave tag: 0, 1 or 2.
  virtual void SetAutosaveMode(std::int32_t mode) = 0;
  // The automatic save when the window closes.
  virtual void SaveAtExit() = 0;
};

// The Lua state: chunks at load time, the filters and named handler functions.
class IEngineLua : public ILuaRunner {
 public:
  // Calls a global function without arguments. True on a Lua error (text in error).
  virtual bool CallHandler(const std::string& name, std::string& error) = 0;
  virtual bool HasEventFilter() const = 0;
  // The event filter's result (0 dispatch, 2 refuse, other: handled). True on a Lua error.
  virtual bool FilterEvent(const CScriptBlock& tag, std::int32_t& result, std::string& error) = 0;
  virtual bool HasTagFilter() const = 0;
  // cancel: the filter took the tag. True on a Lua error.
  virtual bool FilterTag(const CScriptBlock& tag, bool& cancel, std::string& error) = 0;
  virtual bool HasLogFilter() const = 0;
  // taken: the filter consumed the line. True on a Lua error.
  virtual bool FilterLog(const std::string& line, bool& taken, std::string& error) = 0;
  // Calls a global function with the attribute map as its one table argument (the calllua tag).
  // True on a Lua error (text in error).
  virtual bool CallFunction(const std::string& /*name*/, const CScriptBlock::Attributes& /*attributes*/,
                            std::string& /*error*/) {
    return false;
  }
};

class IEngineTouch {
 public:
  virtual ~IEngineTouch() = default;
  virtual void SetUseTouchHold(bool on) = 0;
  virtual bool IsAvailable() const = 0;
  // True once per change of the screen direction.
  virtual bool PollDirectionChange(std::int32_t& direction, std::int32_t& previous) = 0;
  // The current touches for Lua: id and position in game coordinates, rounded as the pointer's.
  struct STouchPoint {
    std::int32_t id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  virtual std::vector<STouchPoint> TouchPoints() const { return {}; }
  virtual void SetUseMultiTouch(std::int32_t /*mode*/) {}
  virtual void SetFlickSensitivity(std::int32_t /*sensitivity*/) {}
};

class IEngineHttp {
 public:
  virtual ~IEngineHttp() = default;
  // The request the HTTP wait waits for has completed.
  virtual bool IsWaitDone() = 0;
  virtual void CancelWait() = 0;
};

// The debugger channel and the debug server.
class IEngineDebug {
 public:
  virtual ~IEngineDebug() = default;
  // A log line for the debugger process (debug mode 2).
  virtual void AppendLog(const std::string& line) = 0;
  virtual void Poll() = 0;
  // Connects the channel to the debugger process unless it exists already. True on failure.
  virtual bool OpenChannel() { return true; }
  // Starts the debug server on a loopback port, serving files below root (empty: none). True on
  // failure.
  virtual bool StartServer(std::uint16_t /*port*/, const std::string& /*root*/) { return true; }
};

// The window as the engine sees it. Texts are UTF-8.
class IEnginePlatform {
 public:
  virtual ~IEnginePlatform() = default;
  virtual void ShowCursor(bool show) = 0;
  virtual void ShowMessageBox(const std::string& caption, const std::string& text) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Moves the pointer to a client pixel.
  virtual void WarpMouse(int /*x*/, int /*y*/) {}
  virtual bool IsMinimized() { return false; }
  // Minimizes the window, or restores it when it is minimized.
  virtual void ToggleMinimized() {}
  virtual bool IsFullscreen() { return false; }
  virtual void SetFullscreen(bool /*fullscreen*/) {}
  // The client area in pixels (the drawable: more than the window's units on a scaled desktop);
  // 0 x 0 without a window or while minimized.
  virtual void GetClientSize(int& width, int& height) { width = height = 0; }
  // Plain text on the clipboard. True on failure.
  virtual bool SetClipboardText(const std::string& /*utf8*/) { return true; }
  virtual bool GetClipboardText(std::string& /*utf8*/) { return true; }
  // Typed text and the input method's events while a text field has the focus; the rectangle
  // (client pixels) is the field's, where the input method shows its candidates.
  virtual void StartTextInput(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
  virtual void StopTextInput() {}
};

// ---- null implementations: nothing pressed, nothing playing, text complete at once ----

class CNullInput : public IEngineInput {
 public:
  void Update(std::uint32_t) override {}
  bool IsRoleDown(int) override { return false; }
  bool IsRoleHeld(int) override { return false; }
  bool IsKeyDown(int) override { return false; }
  void StopWaiting() override {}
  void ResetKeyConfig() override {}
  void SetWheel(bool, bool) override {}
};

class CNullStage : public IEngineStage {
 public:
  void Reset() override {}
  void Update(std::uint32_t) override {}
  void UpdateIdle(std::uint32_t) override {}
  void Draw() override {}
  // No renderer yet: nothing limits the window the way the software renderer does.
  bool IsSoftwareRenderer() const override { return false; }
  bool IsTransitionRunning() const override { return false; }
  void FinishTransition() override {}
  void HideLayers() override {}
  void ShowHiddenLayers() override {}
  bool IsLayerAnimating(const std::string&) const override { return false; }
  void ShowAvoidImage(const std::string&) override {}
};

class CNullMessages : public IEngineMessages {
 public:
  void Reset() override {}
  void Print(const CScriptBlock&) override {}
  bool IsTextComplete() const override { return true; }
  void CompleteText() override {}
  void ShowClickGlyph(bool) override {}
  void HideClickGlyph() override {}
  bool AreTweensDone() const override { return true; }
  bool AreOldTweensDone() const override { return true; }
};

class CNullSound : public IEngineSound {
 public:
  void Reset() override {}
  void Update(std::uint32_t) override {}
  void ApplyVolumes(std::int32_t, std::int32_t, std::int32_t) override {}
  void SetMuted(bool) override {}
  bool IsPlaying(const std::string&, std::int32_t) const override { return false; }
  bool IsSyncSoundPlaying() const override { return false; }
  bool IsVideoPlaying() const override { return false; }
  void StopVideo() override {}
};

class CNullBacklog : public IEngineBacklog {
 public:
  bool CanOpen() override { return false; }
  void Open() override {}
  bool Update(bool, bool) override { return true; }
  void Close() override {}
};

class CNullSaveData : public IEngineSaveData {
 public:
  void LoadGlobal() override {}
  void LoadSystem() override {}
  void Save(const std::string&, bool) override {}
  std::int32_t AutosaveMode() const override { return autosave_mode_; }
  void SetAutosaveMode(std::int32_t mode) override { autosave_mode_ = mode; }
  void SaveAtExit() override {}

 private:
  std::int32_t autosave_mode_ = 0;
};

class CNullLua : public IEngineLua {
 public:
  bool RunChunk(const std::string&, const std::string&, std::string&) override { return false; }
  bool CallHandler(const std::string&, std::string&) override { return false; }
  bool HasEventFilter() const override { return false; }
  bool FilterEvent(const CScriptBlock&, std::int32_t& result, std::string&) override {
    result = 0;
    return false;
  }
  bool HasTagFilter() const override { return false; }
  bool FilterTag(const CScriptBlock&, bool& cancel, std::string&) override {
    cancel = false;
    return false;
  }
  bool HasLogFilter() const override { return false; }
  bool FilterLog(const std::string&, bool& taken, std::string&) override {
    taken = false;
    return false;
  }
};

class CNullTouch : public IEngineTouch {
 public:
  void SetUseTouchHold(bool) override {}
  bool IsAvailable() const override { return false; }
  bool PollDirectionChange(std::int32_t&, std::int32_t&) override { return false; }
};

class CNullHttp : public IEngineHttp {
 public:
  bool IsWaitDone() override { return true; }
  void CancelWait() override {}
};

class CNullDebug : public IEngineDebug {
 public:
  void AppendLog(const std::string&) override {}
  void Poll() override {}
};

class CNullPlatform : public IEnginePlatform {
 public:
  void ShowCursor(bool) override {}
  void ShowMessageBox(const std::string&, const std::string&) override {}
  void SetTitle(const std::string&) override {}
};

// Everything the engine is built from. Members left null get the null implementation.
struct SEngineServices {
  std::unique_ptr<IEngineInput> input;
  std::unique_ptr<IEngineStage> stage;
  std::unique_ptr<IEngineMessages> messages;
  std::unique_ptr<IEngineSound> sound;
  std::unique_ptr<IEngineBacklog> backlog;
  std::unique_ptr<IEngineSaveData> save_data;
  std::unique_ptr<IEngineLua> lua;
  std::unique_ptr<IEngineTouch> touch;
  std::unique_ptr<IEngineHttp> http;
  std::unique_ptr<IEngineDebug> debug;
  std::unique_ptr<IEnginePlatform> platform;
  // Not owned; the system clock when null. Only the busy-loop guard reads it: frame times come
  // from Step.
  IClock* clock = nullptr;

  void FillNulls();
};

}  // namespace kavelin
