// The engine object: construction, boot and reset, system variables, the log, the window's
// notifications and the mode switches.
#include "engine/kavelin.h"

#include <algorithm>

#include "core/encoding.h"
#include "engine/build_info.h"
#include "engine/engine_controls.h"
#include "engine/engine_sound.h"
#include "platform/clock.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

namespace {
constexpr const char kCopyright[] = "Kavelin engine. Copyright (c) the Kavelin developers.";
constexpr std::int32_t kEngineVersion = 2755;
constexpr std::int32_t kMinimumSupportVersion = 1103;
constexpr std::int32_t kSaveDataVersion = 1002;
}  // namespace

CKavelin::CKavelin(SEngineServices services, std::unique_ptr<IScriptSource> scripts, std::unique_ptr<ILogSink> console)
    : services_(std::move(services)), console_(std::move(console)), scripts_(std::move(scripts)) {
  services_.FillNulls();
  if (!services_.clock) services_.clock = &SystemClock();
  if (!console_) console_ = std::make_unique<CConsoleLogSink>();
  if (!scripts_) scripts_ = std::make_unique<CFileScriptSource>(*services_.lua, static_cast<IWarningSink&>(*this));
  controls_ = std::make_unique<CEngineControls>(*services_.platform);
  variables_.AddQuote('\'');
  RegisterBuiltinTags(tags_);
  const CDynamicVariables& settings = CDynamicVariables::Instance();
  SetDebug(settings.GetInt("ini.DebugMode"), settings.GetInt("ini.DebugLevel"));
}

CKavelin::~CKavelin() = default;

std::string CKavelin::GameText(std::string_view utf8) {
  return GetPathEncoding() == kEncodingUtf8 ? std::string(utf8) : Utf8ToShiftJis(utf8);
}

bool CKavelin::Reset(bool keep_system) {
  ResetState(false);
  if (!keep_system) {
    for (const char* name : {"s.bgmvol", "s.sevol", "s.videovol", "s.automodewait"}) variables_.SetInt(name, 1000);
    services_.save_data->LoadGlobal();
    services_.save_data->LoadSystem();
    PublishSystemVariables();
  }
  ApplyVolumes();
  return LoadScript(caret_.script);
}

void CKavelin::ResetState(bool keep_read_map) {
  const CDynamicVariables& settings = CDynamicVariables::Instance();

  scripts_->Clear();
  if (!keep_read_map) read_map_.clear();
  cursor_ = {};
  call_stack_.clear();
  // Scopes belong to call-stack entries: stale ones would shadow globals and pile up in saves.
  variables_.ClearLocalScopes();
  pending_events_.clear();
  macro_files_ = {"macro.iet"};
  caret_ = CCaret();
  caret_.script = settings.GetString("ini.Boot");

  // The modes end here; their status variables must not go on saying otherwise. No out-event
  // runs: the handlers are cleared below and the context is already the boot script's.
  SetAvoid(false);
  if (modes_.auto_on) variables_.SetInt("s.status.automode", 0);
  if (modes_.command_skip) variables_.SetInt("s.status.commandskip", 0);
  if (modes_.control_skip) variables_.SetInt("s.status.controlskip", 0);
  modes_ = SEngineModes();
  SetDebug(settings.GetInt("ini.DebugMode"), settings.GetInt("ini.DebugLevel"));
  // Debug mode 2 from the configuration needs the debugger channel as much as the debug tag's does.
  if (debug_mode_ == 2 && services_.debug->OpenChannel()) Log(1, "debug: the debugger channel is not available");
  debug_skip_target_ = -1;
  services_.messages->HideClickGlyph();
  services_.input->ResetKeyConfig();

  services_.messages->Reset();
  // A dialog still open ends without its answer: the state it would return to is gone.
  if (controls_->IsDialogOpen()) services_.stage->SuspendPointer(false);
  controls_->Reset();
  services_.stage->Reset();
  layer_scene_.Clear();
  save_record_.Clear();
  for (CScriptBlock& handler : event_handlers_) handler = CScriptBlock();
  key_handlers_.clear();
  // Lua keeps its globals and filters; only the names of its handlers belong to the game.
  for (std::string* name : {&frame_handler_, &click_wait_in_handler_, &click_wait_out_handler_, &save_handler_,
                            &load_handler_, &input_event_handler_, &debug_skip_out_handler_}) {
    name->clear();
  }
  services_.sound->Reset();
}

void CKavelin::PublishSystemVariables() {
  const CDynamicVariables& settings = CDynamicVariables::Instance();
  variables_.SetInt("s.engineversion", kEngineVersion);
  variables_.SetString("s.builddate", BuildDate());
  variables_.SetInt("s.minimumsupportversion", kMinimumSupportVersion);
  variables_.SetInt("s.savedataversion", kSaveDataVersion);
  variables_.SetString("s.datapath", settings.GetString("GameDataPath"));
  variables_.SetString("s.savepath", settings.GetString("SaveDataPath"));
  variables_.SetString("s.copyright", kCopyright);
  for (const char* name : {"s.status.automode", "s.status.commandskip", "s.status.controlskip", "s.status.alreadyread",
                           "s.status.avoid", "s.status.windowbutton"}) {
    variables_.SetInt(name, 0);
  }
  variables_.SetString("s.windowsversion", "10.0");
  variables_.SetInt("s.windowstouch", services_.touch->IsAvailable() ? 1 : 0);
}

void CKavelin::ApplyVolumes() {
  services_.sound->ApplyVolumes(variables_.GetInt("s.bgmvol"), variables_.GetInt("s.sevol"),
                                variables_.GetInt("s.videovol"));
  if (CEngineSound* sound = services_.sound->GetSound()) sound->ApplySoundGains(variables_);
}

void CKavelin::Log(int level, std::string_view message) {
  if (!IsLogging(level)) return;
  const std::string line = BuildLogLine(GetPathEncoding(), call_stack_.size(), message);
  if (!in_log_filter_ && services_.lua->HasLogFilter()) {
    // The filter's own error is logged without asking the filter again.
    in_log_filter_ = true;
    bool taken = false;
    std::string error;
    if (services_.lua->FilterLog(line, taken, error)) Log(1, "[Lua] LogFilter: " + error);
    in_log_filter_ = false;
    if (taken) return;
  }
  WriteLog(line);
}

void CKavelin::WriteLog(const std::string& line) {
  if (debug_mode_ == 1) {
    console_->WriteLine(line);
  } else if (debug_mode_ == 2) {
    services_.debug->AppendLog(line);
  }
}

void CKavelin::LogScriptError(int level, const CScriptBlock& tag, std::string_view message) {
  if (!IsLogging(level)) return;
  if (tag.GetLine() < 1) {
    Log(level, message);
    return;
  }
  std::string text = caret_.script;
  text += '(';
  text += std::to_string(tag.GetLine());
  text += "): ";
  text += message;
  Log(level, text);
}

bool CKavelin::OnWindowButton(int button) {
  if (button < 0 || button > 2) return false;
  const CScriptBlock& own = event_handler(
      static_cast<EEngineEvent>(static_cast<std::size_t>(EEngineEvent::kWindowButtonClose) + button));
  const CScriptBlock& any = event_handler(EEngineEvent::kWindowButtonAny);
  // The open dialog keeps the window from closing unless the game takes the button itself.
  if (own.GetName().empty() && any.GetName().empty()) return button == 0 && caret_.state == kStateDialog;
  if (modes_.avoid_on) {
    if (modes_.avoid_window_button == 0) return true;
    if (modes_.avoid_window_button == 1) return false;
    if (modes_.avoid_window_button == 2) SetAvoid(false);
  }
  // Whatever the game waits for is cut short, so the handler runs at once.
  switch (caret_.state) {
    case kStateHidden:
      RestoreState();
      services_.stage->ShowHiddenLayers();
      break;
    case kStateBacklog:
      services_.backlog->Close();
      RestoreState();
      break;
    case kStateVideo:
      services_.sound->StopVideo();
      RestoreState();
      break;
    case kStateHttp:
      services_.http->CancelWait();
      RestoreState();
      break;
    case kStateDialog:
      // Button 0 with an empty text; the dialog tag's completion returns to the previous state.
      controls_->FinishDialog(false, std::string());
      break;
    default:
      if (services_.stage->IsTransitionRunning()) services_.stage->FinishTransition();
      break;
  }
  variables_.SetInt("s.status.windowbutton", button);
  return !DispatchEvent(own.GetName().empty() ? any : own);
}

void CKavelin::OnInputEvent(const SWindowEvent& event) {
  if (!controls_->OnEvent(event)) services_.input->HandleEvent(event);
}

void CKavelin::OnQuit() { services_.save_data->SaveAtExit(); }

void CKavelin::OnMouseMoved() {
  last_mouse_move_ = frame_time_ == 0 ? 1 : frame_time_;
  if (cursor_hidden_) {
    services_.platform->ShowCursor(true);
    cursor_hidden_ = false;
  }
}

void CKavelin::IdleStep(std::uint32_t now) {
  frame_time_ = now;
  services_.stage->UpdateIdle(now);
  services_.sound->Update(now);
  services_.debug->Poll();
}

void CKavelin::SetAutoMode(bool on) {
  if (modes_.auto_on == on) return;
  modes_.auto_on = on;
  // The pending wake time of a click wait was auto mode's own; it must not end the wait now.
  if (!on && caret_.state == kStateClickWait && !caret_.AnyWait()) caret_.wake_time = 0;
  variables_.SetInt("s.status.automode", on ? 1 : 0);
  DispatchEngineEvent(on ? EEngineEvent::kAutoModeIn : EEngineEvent::kAutoModeOut);
}

void CKavelin::SetCommandSkip(bool on) {
  if (modes_.command_skip == on) return;
  modes_.command_skip = on;
  variables_.SetInt("s.status.commandskip", on ? 1 : 0);
  DispatchEngineEvent(on ? EEngineEvent::kCommandSkipIn : EEngineEvent::kCommandSkipOut);
}

void CKavelin::SetControlSkip(bool on) {
  if (modes_.control_skip == on) return;
  modes_.control_skip = on;
  variables_.SetInt("s.status.controlskip", on ? 1 : 0);
  DispatchEngineEvent(on ? EEngineEvent::kControlSkipIn : EEngineEvent::kControlSkipOut);
}

void CKavelin::SetAvoid(bool on) {
  if (modes_.avoid_on == on) return;
  modes_.avoid_on = on;
  services_.stage->ShowAvoidImage(on ? modes_.avoid_file : std::string());
  services_.sound->SetMuted(on);
  variables_.SetInt("s.status.avoid", on ? 1 : 0);
}

void CKavelin::RefreshBlockCopies() {
  auto refresh = [this](CCaret& context) {
    std::string name = context.script;
    const auto script = name.empty() || LoadScript(name) ? nullptr : FindScript(name);
    const bool inside = script && context.index >= 0 &&
                        static_cast<std::size_t>(context.index) < script->blocks.size();
    context.block = inside ? script->blocks[static_cast<std::size_t>(context.index)] : CScriptBlock();
  };
  refresh(caret_);
  for (CCaret& context : call_stack_) refresh(context);
}

bool CKavelin::ReloadScripts(bool with_box, std::vector<std::string>* failed) {
  scripts_->Clear();
  cursor_ = {};
  // Only the texts change: every context keeps its script name and block index.
  bool any_failed = false;
  auto reload = [&](const CCaret& context) {
    std::string name = context.script;
    if (name.empty() || !LoadScript(name)) return;
    any_failed = true;
    if (failed && std::find(failed->begin(), failed->end(), name) == failed->end()) failed->push_back(name);
  };
  for (const CCaret& context : call_stack_) reload(context);
  reload(caret_);
  if (with_box) {
    const char* caption = "デバッグ";
    const char* text =
        "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
        "スクリプトを編集した場合は、\n実行位置がずれることによって、\n異常な動作になることがあります。";
    services_.platform->ShowMessageBox(caption, text);
    Log(1, GameText(text));
  }
  return any_failed;
}

void CKavelin::OnMaximized(bool maximize) {
  if (!maximize || variables_.GetInt("s.enablemaximizedwindow") == 0) {
    IEnginePlatform& platform = *services_.platform;
    // A minimized window comes back before it changes mode.
    if (platform.IsMinimized()) platform.ToggleMinimized();
    platform.SetFullscreen(!platform.IsFullscreen());
  }
  OnRestoredSize();
}

void CKavelin::HandleRestoredSize() {
  restored_size_pending_ = false;
  int width = 0, height = 0;
  services_.platform->GetClientSize(width, height);
  services_.stage->OnRestoredSize(width, height);
}

}  // namespace kavelin
