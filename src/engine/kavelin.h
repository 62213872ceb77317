// The engine object: owns the subsystems, the tag table, the scripts and the interpreter state
// (current context, call stack, run state, modes), runs one frame per Step and keeps the log.
// Tag handlers live in engine/tags_*.cpp and act through the public operations below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_log.h"
#include "engine/engine_services.h"
#include "engine/game_engine.h"
#include "engine/layer_scene.h"
#include "engine/save_record.h"
#include "engine/script_source.h"
#include "engine/tag_table.h"
#include "input/input_roles.h"
#include "script/caret.h"
#include "script/warning_sink.h"
#include "vars/kavelin_variables.h"

namespace kavelin {

class CEngineControls;

// Run states of the interpreter.
enum ERunState : std::int32_t {
  kStateRunning = 0,
  kStateClickWait = 1,
  kStateTransition = 2,
  kStateStop = 3,
  kStateTimedWait = 4,
  kStateHidden = 5,
  kStateBacklog = 6,
  kStateVideo = 7,
  kStateHttp = 8,
  kStateDialog = 9,
  kStateHalted = 13,
  kStateQuit = 14,
};


// Engine events with a stored handler tag.
enum class EEngineEvent : std::size_t {
  kAutoModeIn,
  kAutoModeOut,
  kCommandSkipIn,
  kCommandSkipOut,
  kControlSkipIn,
  kControlSkipOut,
  kHideIn,
  kHideOut,
  kBacklogIn,
  kBacklogOut,
  kWindowButtonAny,  // followed by one per button: close, maximize, minimize
  kWindowButtonClose,
  kWindowButtonMaximize,
  kWindowButtonMinimize,
  kDirectionChange,
  kVideoFinish,
  kSoundFinish,
  kCount,
};

// The player-facing modes and the settings the mode tags change.
struct SEngineModes {
  bool auto_allowed = false;
  bool auto_on = false;
  bool auto_stop_by_click = false;
  bool auto_stop_by_stop = false;
  bool skip_allowed = true;
  bool skip_unread_allowed = false;
  bool command_skip = false;
  bool control_skip = false;
  bool already_read_tracking = true;
  // Avoid: the file shown in front of everything ("" = avoid not set up) and what a window button
  // does meanwhile (0 handled, 1 not handled, 2 leave avoid and go on).
  std::string avoid_file;
  std::int32_t avoid_window_button = 0;
  bool avoid_on = false;
  bool rclick_enabled = true;
  bool rclick_mode = false;
  std::int32_t rclick_depth = 0;
  std::string rclick_script = "rclick.iet";
  bool hide_enabled = true;
  bool backlog_enabled = true;
  // Requests from the exec tag, taken by the next wait step.
  bool hide_requested = false;
  bool backlog_requested = false;
  bool rclick_requested = false;
  // How the player may cut a full-window video short: 1 decide or skipping, 2 cancel, else never.
  std::int32_t video_skip = 1;
};

class CKavelin final : public IGameEngine, private IWarningSink {
 public:
  using CCaret = kavelin::CCaret;

  // Missing services become null ones; scripts default to the game's files. The console sink
  // (debug mode 1) defaults to standard output.
  explicit CKavelin(SEngineServices services = {}, std::unique_ptr<IScriptSource> scripts = nullptr,
                    std::unique_ptr<ILogSink> console = nullptr);
  ~CKavelin() override;
  CKavelin(const CKavelin&) = delete;
  CKavelin& operator=(const CKavelin&) = delete;

  // ---- the shell's interface ----
  bool Boot() override { return Reset(false); }
  void Step(std::uint32_t now) override;
  void IdleStep(std::uint32_t now) override;
  bool OnWindowButton(int button) override;
  void OnQuit() override;
  // The window's size changed: the renderer and the screen layout follow it once, before the next
  // frame step, at the size the window has by then (a resize sends many notifications).
  void OnRestoredSize() override { restored_size_pending_ = true; }
  // Toggles fullscreen for an explicit request, or for a system maximize while
  // "s.enablemaximizedwindow" is 0.
  void OnMaximized(bool maximize) override;
  void OnMouseMoved() override;
  // The dialog and the text field see the event first; the open dialog keeps presses and text.
  void OnInputEvent(const SWindowEvent& event) override;
  bool IsQuitState() const override { return caret_.state == kStateQuit; }
  bool IsPacingOff() const override { return IsSkipping() || debug_skip_target_ >= 0; }
  void Draw() override { services_.stage->Draw(); }
  bool IsSoftwareRenderer() const override { return services_.stage->IsSoftwareRenderer(); }
  IGraphicsRenderer* GetRenderer() const override { return services_.stage->GetRenderer(); }

  // Boot and restart from the boot script; keep_system (the reset tag) keeps the save data and the
  // system variables. True when the boot script cannot be loaded.
  bool Reset(bool keep_system);
  // The reset before a game slot is loaded: everything Reset clears except the read map (read
  // marks survive a load), without the system data and without loading the boot script.
  void ResetForLoad() { ResetState(true); }

  // ---- run states ----
  std::int32_t GetState() const { return caret_.state; }
  // Ignored in the halted state.
  void SetState(std::int32_t state);
  // Back to the previous state after 5 to 9; dispatches the held-back layer events.
  void RestoreState();
  bool IsSkipping() const { return modes_.skip_allowed && (modes_.command_skip || modes_.control_skip); }

  // ---- moving execution ----
  // Empty file: the current script; empty label: its first block. True on failure (nothing changed).
  bool Jump(const std::string& label, const std::string& file);
  bool Call(const std::string& file, const std::string& label);
  // True when the call stack is empty (nothing happened).
  bool Return();
  // Runs an event handler tag ("file", "label", "call", "handler"). False when dispatched.
  bool DispatchEvent(const CScriptBlock& handler);
  // A layer event: dispatched now in the states 0, 1, 3 and 4, else held until RestoreState.
  void PostLayerEvent(const CScriptBlock& handler);
  // The one way tags run: expansion, trace, Lua filter, table or macro.
  void ExecuteTag(CScriptBlock tag, bool replay);

  // ---- scripts ----
  // Loads through the script source (cached). True on failure.
  bool LoadScript(std::string& name) { return scripts_->LoadScript(name); }
  std::shared_ptr<const CScript> FindScript(const std::string& name) const { return scripts_->Find(name); }
  std::vector<std::string>& macro_files() { return macro_files_; }
  // Block indexes already executed, by script name.
  const std::map<std::string, std::set<std::int32_t>>& read_map() const { return read_map_; }
  std::map<std::string, std::set<std::int32_t>>& read_map() { return read_map_; }
  // Refreshes the block copy of the current context and of every call-stack entry (before saving).
  void RefreshBlockCopies();

  // ---- the log ----
  bool IsLogging(int level) const { return debug_mode_ != 0 && debug_level_ >= level; }
  // message is in the game's encoding; indented by the call depth.
  void Log(int level, std::string_view message);
  // A finished line straight to the output of the debug mode (console or debugger), past the log
  // filter: Lua's own log lines.
  void WriteLog(const std::string& line);
  // With the prefix script name "(" line "): " when the tag has a line of 1 or more.
  void LogScriptError(int level, const CScriptBlock& tag, std::string_view message);
  // A fixed engine text (UTF-8 in the source) in the game's encoding.
  static std::string GameText(std::string_view utf8);
  void SetDebug(std::int32_t mode, std::int32_t level) {
    debug_mode_ = mode;
    debug_level_ = level;
  }
  std::int32_t debug_mode() const { return debug_mode_; }
  std::int32_t debug_level() const { return debug_level_; }

  // ---- state for the tag handlers ----
  CCaret& caret() { return caret_; }
  const CCaret& caret() const { return caret_; }
  std::vector<CCaret>& call_stack() { return call_stack_; }
  const std::vector<CCaret>& call_stack() const { return call_stack_; }
  CKavelinVariables& variables() { return variables_; }
  CTagTable& tags() { return tags_; }
  SEngineModes& modes() { return modes_; }
  SEngineServices& services() { return services_; }
  // The engine-drawn dialog and text field.
  CEngineControls& controls() { return *controls_; }
  CScriptBlock& event_handler(EEngineEvent event) { return event_handlers_[static_cast<std::size_t>(event)]; }
  // Handler tags keyed by virtual key, consulted in the wait states.
  std::map<int, CScriptBlock>& key_handlers() { return key_handlers_; }
  // Runs once at the start of the next frame.
  void Defer(std::function<void()> call) { deferred_.push_back(std::move(call)); }
  std::uint32_t frame_time() const { return frame_time_; }
  // Lua handler names (empty: none).
  std::string& frame_handler() { return frame_handler_; }
  std::string& click_wait_in_handler() { return click_wait_in_handler_; }
  std::string& click_wait_out_handler() { return click_wait_out_handler_; }
  std::string& debug_skip_out_handler() { return debug_skip_out_handler_; }
  std::string& save_handler() { return save_handler_; }
  std::string& load_handler() { return load_handler_; }
  // Only kept and saved: no event calls it.
  std::string& input_event_handler() { return input_event_handler_; }
  // The onSave or onLoad handler with {"file" = file}, around a save or a load.
  void CallSaveHandler(bool load, const std::string& file);
  // Debug skip: run without waiting until the block index reaches target; -1 = none.
  void StartDebugSkip(std::int32_t target) { debug_skip_target_ = target; }
  bool IsDebugSkipping() const { return debug_skip_target_ >= 0; }
  // The layer tags' records (layer tags, installed pointer events, the screenshot).
  CLayerScene& layer_scene() { return layer_scene_; }
  void SetCursorAutoHide(std::uint32_t delay_ms) { cursor_hide_delay_ = delay_ms; }
  std::uint32_t cursor_auto_hide() const { return cursor_hide_delay_; }
  // What the message and sound tags record for a load to replay.
  CSaveRecord& save_record() { return save_record_; }
  // Mode switches: publish the status variable and dispatch the in/out event.
  void SetAutoMode(bool on);
  void SetCommandSkip(bool on);
  void SetControlSkip(bool on);
  void SetAvoid(bool on);
  // Discards every loaded script and loads again those of the call stack and the current context;
  // the positions stay. with_box shows the reload message box. True when a script failed to load
  // (each failure is logged); failed lists their names.
  bool ReloadScripts(bool with_box, std::vector<std::string>* failed = nullptr);

  // The time a state-0 run may take in one frame before the rest waits for the next frame.
  static constexpr std::uint32_t kBusyFrameLimitMs = 100;

 private:
  // The restored-size handling: the renderer's back buffer and the stage layout for the client
  // area the window has now.
  void HandleRestoredSize();
  struct SScriptCursor {
    std::string name;
    std::shared_ptr<const CScript> script;
    std::set<std::int32_t>* read = nullptr;
  };

  // IWarningSink: the script loader's lines.
  void Warning(int level, const std::string& text) override { Log(level, text); }

  // Reset steps that a load shares: scripts, contexts, modes, handlers, layers and sounds.
  void ResetState(bool keep_read_map);
  void PublishSystemVariables();
  void ApplyVolumes();
  bool HandleModeKeys();
  void RunInterpreter(std::uint32_t now);
  // One pass of the state-0 loop; true when the frame ends.
  bool RunBlocks();
  // The wait states 1, 3 and 4; true when the frame ends here.
  bool StepWait(std::uint32_t now);
  bool StepMenus();
  void EndDebugSkip();
  void AutomaticSave();
  void CallLuaHandler(std::string& name, const char* role, const CScriptBlock::Attributes& attributes = {});
  void SwitchTouchHold();
  void DispatchEngineEvent(EEngineEvent event) { DispatchEvent(event_handler(event)); }
  const SScriptCursor& CurrentScript();

  SEngineServices services_;
  std::unique_ptr<ILogSink> console_;
  // Declared after services_: the file source keeps a reference to the Lua host.
  std::unique_ptr<IScriptSource> scripts_;
  CKavelinVariables variables_;
  CTagTable tags_;
  // After services_: it uses the platform.
  std::unique_ptr<CEngineControls> controls_;

  CCaret caret_;
  std::vector<CCaret> call_stack_;
  std::vector<CScriptBlock> pending_events_;
  std::vector<std::string> macro_files_;
  std::map<std::string, std::set<std::int32_t>> read_map_;
  SScriptCursor cursor_;
  SEngineModes modes_;
  std::array<CScriptBlock, static_cast<std::size_t>(EEngineEvent::kCount)> event_handlers_;
  std::map<int, CScriptBlock> key_handlers_;
  std::vector<std::function<void()>> deferred_;
  CLayerScene layer_scene_;
  CSaveRecord save_record_;

  std::int32_t debug_mode_ = 0;
  std::int32_t debug_level_ = 0;
  std::int32_t debug_skip_target_ = -1;
  bool restored_size_pending_ = false;
  std::uint32_t cursor_hide_delay_ = 0;
  std::uint32_t last_mouse_move_ = 0;  // 0 = none since the cursor was hidden
  std::uint32_t frame_time_ = 0;
  std::uint32_t busy_start_ = 0;  // clock when this frame's interpreter loop began
  std::string frame_handler_;
  std::string click_wait_in_handler_;
  std::string click_wait_out_handler_;
  std::string debug_skip_out_handler_;
  std::string save_handler_;
  std::string load_handler_;
  std::string input_event_handler_;
  bool cursor_hidden_ = false;
  bool in_log_filter_ = false;
  bool busy_logged_ = false;
};

}  // namespace kavelin
