// Writing and reading save files, the members of a game slot, the position repair and the replay
// of the restore record; the save and load tags.
#include "engine/save_data.h"

#include <algorithm>
#include <array>

#include "core/encoding.h"
#include "display/stage.h"
#include "engine/kavelin.h"
#include "files/atomic_file.h"
#include "files/os_path.h"
#include "persist/save_file.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

namespace {

// Each text contains %s, %d and %lu placeholders, which Format fills in.
constexpr const char kRepaired[] = "ロードデータを自己修復しました file:%s index:%d->%lu";
constexpr const char kRepairFailed[] = "ロードデータの自己修復に失敗しました file:%s index:%d";
constexpr const char kCannotWrite[] = "セーブデータを書き込めませんでした file:";
constexpr const char kTooLarge[] = "セーブデータが大きすぎるため書き込めませんでした file:";

// Member ids of the engine's part of a game slot.
enum : MemberId {
  // Each id is used for the write in WriteGameState and again for the read in ReadGameState, so
  // the two must stay paired.
  kAutoAllowed = 1,
  kSkipAllowed = 2,
  kCaret = 3,
  kCallStack = 4,
  kAutosaveMode = 5,
  kRclickEnabled = 6,
  kRclickMode = 7,
  kRclickDepth = 8,
  kDebugMode = 9,
  kHideEnabled = 15,
  kLayerTags = 26,
  kVariables = 30,
  kDirectionHandler = 33,
  kFrameHandler = 34,
  kMacroFiles = 36,
  kClickWaitInHandler = 38,
  kDebugLevel = 39,
  // The ten handlers are written and read in a loop from this id, one per event index 0 to 9.
  kFirstModeHandler = 40,  // 40 to 49: automodein to backlogout
  kClickWaitOutHandler = 50,
  kRclickScript = 51,
  kBacklogEnabled = 52,
  kLayerEventTags = 56,
  kAutoStopByClick = 57,
  kAutoStopByStop = 58,
  kLayersFirst = 64,
  kKeyConfig = 65,
  kSkipUnread = 68,
  kSaveHandler = 69,
  kLoadHandler = 70,
  kAlreadyRead = 71,
  kAutoOn = 72,
  kCommandSkip = 73,
  kControlSkip = 74,
  kWindowButtonHandlers = 77,
  kKeyHandlers = 78,
  kMouseAutoHide = 79,
  kDebugSkipOutHandler = 80,
  kAvoidFile = 81,
  kAvoidWindowButton = 82,
  kFinishHandlers = 83,
  kInputEventHandler = 84,
};

// The read map of "saveg.dat": script name -> indexes, each set as a count and the indexes.
using ReadRecord = std::map<std::string, std::vector<std::int32_t>>;

void WriteFlag(CSerializer& stream, MemberId id, bool value) { stream.Write(id, static_cast<std::uint8_t>(value)); }

// byte starts as the current value, so if Read assigns nothing the flag keeps its value.
void ReadFlag(CSerializer& stream, MemberId id, bool& value) {
  std::uint8_t byte = value ? 1 : 0;
  stream.Read(id, byte);
  value = byte != 0;
}

// The finish events of videos and sounds, by name in member 83.
constexpr std::array<std::pair<const char*, EEngineEvent>, 2> kFinishEvents = {
    std::pair{"soundfinish", EEngineEvent::kSoundFinish}, std::pair{"videofinish", EEngineEvent::kVideoFinish}};

bool SameBlock(const CScriptBlock& a, const CScriptBlock& b) {
  // Lines move when a script is edited; the tag itself must match.
  return a.GetName() == b.GetName() && a.GetAttributes() == b.GetAttributes();
}

// Each placeholder's first occurrence is replaced, in the order %s, %d, %lu. Example: ("a.ks", 12,
// 15) turns "file:%s index:%d->%lu" into "file:a.ks index:12->15".
std::string Format(const char* format, const std::string& file, std::int32_t index, std::size_t to) {
  std::string text = format;
  auto put = [&text](const char* what, const std::string& value) {
    const std::size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, std::string_view(what).size(), value);
  };
  put("%s", file);
  put("%d", std::to_string(index));
  put("%lu", std::to_string(to));
  return text;
}

}  // namespace

CSaveData::CSaveData(bool no_save) : no_save_(no_save) {}

// The default constructor takes the no-save switch from the ini.NoSave setting.
CSaveData::CSaveData() : CSaveData(CDynamicVariables::Instance().GetBool("ini.NoSave")) {}

// The pairs run after the engine's own members, in the order they were added: the writers at the
// end of WriteGameState and the readers at the end of ReadGameState.
void CSaveData::AddMembers(MemberWriter write, MemberReader read) {
  extra_members_.emplace_back(std::move(write), std::move(read));
}

std::string CSaveData::PathOf(const std::string& name) const {
  const CDynamicVariables& settings = CDynamicVariables::Instance();
  std::string folder = settings.GetString("SaveDataPath");
  if (folder.empty()) folder = settings.GetString("GameDataPath");
  // A separator is added only when the folder is non-empty and does not already end in one. "save"
  // with "data0.dat" gives "save/data0.dat", and an empty folder gives the bare name.
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

// ---- writing ----

void CSaveData::Save(const std::string& name, bool with_system) {
  if (!engine_) return;
  CKavelin& engine = *engine_;
  if (!name.empty()) {
    // The handler runs with false even when saving is switched off or the write then fails.
    engine.CallSaveHandler(false, name);
    if (!no_save_) {
      CSerializer stream;
      // The hints are per-file-kind buffer sizes: 0 for slots, 1 for saveg.dat, 2 for system.dat.
      // WriteFile grows them after each successful write.
      stream.Reserve(hints_[0]);
      WriteGameState(stream);
      WriteFile(name, kSaveKindSlot, stream, hints_[0]);
    }
  }
  CKavelinVariables& variables = engine.variables();
  // The global and system files are skipped unless forced by with_system or the global variables
  // changed since the last successful write.
  if (no_save_ || (!with_system && !variables.GlobalDataChanged())) return;

  CSerializer global;
  global.Reserve(hints_[1]);
  ReadRecord read;
  // The read map is copied into plain vectors before being written as member 1, and the "g."
  // variables go in member 2.
  for (const auto& [script, indexes] : engine.read_map()) read[script].assign(indexes.begin(), indexes.end());
  global.Write(1, read);
  variables.WritePrefixed(global, 2, "g.");
  // A failed write keeps the mark: the next save tries again.
  if (!WriteFile("saveg.dat", kSaveKindGlobal, global, hints_[1])) variables.ClearGlobalDataChanged();

  CSerializer system;
  system.Reserve(hints_[2]);
  variables.WritePrefixed(system, 1, "s.");
  // system.dat is written whenever saveg.dat was attempted, whether or not that write succeeded.
  WriteFile("system.dat", kSaveKindSystem, system, hints_[2]);
}

void CSaveData::SaveAtExit() {
  sync_ = true;
  // The exit path writes with sync_ set, which is passed on to WriteFileAtomically. Only autosave
  // modes 1 and 2 write a slot; the global and system files are always attempted unless no_save_.
  Save(autosave_mode_ == 1 || autosave_mode_ == 2 ? "autosave.dat" : "", true);
  sync_ = false;
}

// Returns true on failure after logging it. A serializer error or an encoding failure is reported
// as the data being too large.
bool CSaveData::WriteFile(const std::string& name, char kind, CSerializer& stream, std::uint32_t& hint) {
  const std::vector<std::uint8_t> bytes = stream.Finish();
  std::vector<std::uint8_t> file;
  if (stream.HadError() || EncodeSaveFile(kind, bytes, file)) {
    engine_->Log(1, CKavelin::GameText(kTooLarge) + name);
    return true;
  }
  if (WriteFileAtomically(PathOf(name), GetPathEncoding(), file.data(), file.size(), sync_)) {
    engine_->Log(1, CKavelin::GameText(kCannotWrite) + name);
    return true;
  }
  while (hint < bytes.size() && hint < (1u << 31)) hint *= 2;
  return false;
}

void CSaveData::WriteGameState(CSerializer& stream) {
  CKavelin& engine = *engine_;
  // Refreshed before any member is written, so the written blocks match the engine's current
  // state.
  engine.RefreshBlockCopies();
  const SEngineModes& modes = engine.modes();
  WriteFlag(stream, kAutoAllowed, modes.auto_allowed);
  WriteFlag(stream, kAutoOn, modes.auto_on);
  WriteFlag(stream, kSkipAllowed, modes.skip_allowed);
  WriteFlag(stream, kCommandSkip, modes.command_skip);
  WriteFlag(stream, kControlSkip, modes.control_skip);
  stream.Write(kMacroFiles, engine.macro_files());
  WriteFlag(stream, kAlreadyRead, modes.already_read_tracking);
  stream.Write(kCaret, engine.caret());
  stream.Write(kCallStack, engine.call_stack());
  WriteFlag(stream, kRclickEnabled, modes.rclick_enabled);
  stream.Write(kRclickScript, modes.rclick_script);
  WriteFlag(stream, kRclickMode, modes.rclick_mode);
  stream.Write(kRclickDepth, modes.rclick_depth);
  stream.Write(kAutosaveMode, autosave_mode_);
  stream.Write(kDebugMode, engine.debug_mode());
  stream.Write(kDebugLevel, engine.debug_level());
  WriteFlag(stream, kAutoStopByClick, modes.auto_stop_by_click);
  WriteFlag(stream, kAutoStopByStop, modes.auto_stop_by_stop);
  WriteFlag(stream, kSkipUnread, modes.skip_unread_allowed);
  stream.Write(kAvoidFile, modes.avoid_file);
  stream.Write(kAvoidWindowButton, modes.avoid_window_button);
  WriteFlag(stream, kHideEnabled, modes.hide_enabled);
  WriteFlag(stream, kBacklogEnabled, modes.backlog_enabled);
  stream.Write(kMouseAutoHide, static_cast<std::int32_t>(engine.cursor_auto_hide()));

  stream.Write(kLayerEventTags, engine.layer_scene().event_tags());
  stream.Write(kKeyHandlers, engine.key_handlers());
  std::map<std::string, CScriptBlock> finish;
  // The finish handlers are stored as a map keyed by event name, not by position, so ReadGameState
  // restores only the names it finds.
  for (const auto& [key, event] : kFinishEvents) finish[key] = engine.event_handler(event);
  stream.Write(kFinishHandlers, finish);
  for (std::size_t i = 0; i < 10; ++i) {
    stream.Write(kFirstModeHandler + static_cast<MemberId>(i), engine.event_handler(static_cast<EEngineEvent>(i)));
  }
  std::vector<CScriptBlock> buttons;
  // The four window-button handlers are consecutive events starting at kWindowButtonAny, saved as
  // one list.
  for (std::size_t i = 0; i < 4; ++i) {
    buttons.push_back(
        engine.event_handler(static_cast<EEngineEvent>(static_cast<std::size_t>(EEngineEvent::kWindowButtonAny) + i)));
  }
  stream.Write(kWindowButtonHandlers, buttons);
  stream.Write(kDirectionHandler, engine.event_handler(EEngineEvent::kDirectionChange));
  stream.Write(kFrameHandler, engine.frame_handler());
  stream.Write(kClickWaitInHandler, engine.click_wait_in_handler());
  stream.Write(kClickWaitOutHandler, engine.click_wait_out_handler());
  stream.Write(kSaveHandler, engine.save_handler());
  stream.Write(kLoadHandler, engine.load_handler());
  stream.Write(kInputEventHandler, engine.input_event_handler());
  stream.Write(kDebugSkipOutHandler, engine.debug_skip_out_handler());

  engine.save_record().Write(stream);
  stream.Write(kLayerTags, engine.layer_scene().layer_tags());
  if (ISerializable* keys = engine.services().input->KeyConfig()) stream.Write(kKeyConfig, *keys);
  stream.Write(kVariables, engine.variables());
  // Groups that no tag of their own recreates (made on the way to a deeper layer), parents first.
  std::vector<std::string> groups;
  if (CStage* stage = engine.services().stage->GetStage()) {
    const auto& tags = engine.layer_scene().layer_tags();
    // Depth first, with each group pushed before its children are visited. This gives the
    // parents-first order that ReadGameState relies on when it recreates groups.
    std::function<void(const CLayerSet&, const std::string&)> walk = [&](const CLayerSet& node,
                                                                         const std::string& prefix) {
      for (const auto& [name, child] : node.editedChildren()) {
        const std::string id = prefix.empty() ? name : prefix + "." + name;
        if (child->kind() != CLayerSet::kGroup) continue;
        const auto record = tags.find(id);
        // A group counts as made when any of its recorded tags is lyc, anime or video. The replay
        // recreates those itself.
        const bool made = record != tags.end() &&
                          std::any_of(record->second.begin(), record->second.end(), [](const CScriptBlock& tag) {
                            const std::string& n = tag.GetName();
                            return n == "lyc" || n == "anime" || n == "video";
                          });
        if (!made) groups.push_back(id);
        walk(*child, id);
      }
    };
    walk(*stage->root(), "");
  }
  stream.Write(kLayersFirst, groups);
  for (const auto& member : extra_members_) member.first(stream);
}

// ---- reading ----

bool CSaveData::Load(const std::string& name, bool save_system_first) {
  // true means failure: no engine, an unconvertible path, an unreadable file or an undecodable
  // one. The running game is left unchanged in each of these cases.
  if (!engine_) return true;
  // Called by the load tag, so this run's global and system data are written before the loaded
  // file replaces anything.
  if (save_system_first) Save("", true);
  std::string os_path;
  std::vector<std::uint8_t> bytes;
  SSaveStream file;
  if (ToOsPath(PathOf(name), GetPathEncoding(), os_path) || ReadSaveFileBytes(os_path, bytes) ||
      DecodeSaveFile(bytes.data(), bytes.size(), file)) {
    return true;
  }
  // The raw bytes are released once decoded; from here only file.stream is read.
  bytes = {};
  loaded_version_ = file.version;
  CSerializer& in = *file.stream;
  CKavelin& engine = *engine_;
  switch (file.kind) {
    case kSaveKindGlobal: {
      ReadRecord read;
      in.Read(1, read);
      // Marks of this run stay: a file never takes a read block back.
      for (auto& [script, indexes] : read) engine.read_map()[script].insert(indexes.begin(), indexes.end());
      engine.variables().ReadPrefixed(in, 2);
      break;
    }
    case kSaveKindSystem:
      engine.variables().ReadPrefixed(in, 1);
      break;
    default:
      ReadGameState(in);
      break;
  }
  // Runs with true for every kind of file, after its data is in place.
  engine.CallSaveHandler(true, name);
  return false;
}

void CSaveData::ReadGameState(CSerializer& in) {
  CKavelin& engine = *engine_;
  // The engine is reset first, so any member whose Read assigns nothing keeps its reset default.
  engine.ResetForLoad();
  SEngineModes& modes = engine.modes();
  ReadFlag(in, kAutoAllowed, modes.auto_allowed);
  ReadFlag(in, kSkipAllowed, modes.skip_allowed);
  in.Read(kMacroFiles, engine.macro_files());
  ReadFlag(in, kAlreadyRead, modes.already_read_tracking);
  in.Read(kCaret, engine.caret());
  in.Read(kCallStack, engine.call_stack());
  ReadFlag(in, kRclickEnabled, modes.rclick_enabled);
  in.Read(kRclickScript, modes.rclick_script);
  ReadFlag(in, kRclickMode, modes.rclick_mode);
  in.Read(kRclickDepth, modes.rclick_depth);
  in.Read(kAutosaveMode, autosave_mode_);
  // The current debug values are the fallback, and they reach the engine only through SetDebug.
  std::int32_t debug_mode = engine.debug_mode(), debug_level = engine.debug_level();
  in.Read(kDebugMode, debug_mode);
  in.Read(kDebugLevel, debug_level);
  engine.SetDebug(debug_mode, debug_level);
  ReadFlag(in, kAutoStopByClick, modes.auto_stop_by_click);
  ReadFlag(in, kAutoStopByStop, modes.auto_stop_by_stop);
  ReadFlag(in, kSkipUnread, modes.skip_unread_allowed);
  in.Read(kAvoidFile, modes.avoid_file);
  in.Read(kAvoidWindowButton, modes.avoid_window_button);
  ReadFlag(in, kHideEnabled, modes.hide_enabled);
  ReadFlag(in, kBacklogEnabled, modes.backlog_enabled);
  std::int32_t auto_hide = static_cast<std::int32_t>(engine.cursor_auto_hide());
  in.Read(kMouseAutoHide, auto_hide);
  // A negative saved value becomes 0 before the unsigned conversion.
  engine.SetCursorAutoHide(static_cast<std::uint32_t>(std::max(0, auto_hide)));

  // The event tags, like the layer tags below, are held in locals and executed during the replay.
  // They are stored in the scene only at the end.
  std::map<std::string, std::map<std::string, CScriptBlock>> layer_events;
  in.Read(kLayerEventTags, layer_events);
  in.Read(kKeyHandlers, engine.key_handlers());
  std::map<std::string, CScriptBlock> finish;
  in.Read(kFinishHandlers, finish);
  for (const auto& [key, event] : kFinishEvents) {
    if (const auto it = finish.find(key); it != finish.end()) engine.event_handler(event) = it->second;
  }
  for (std::size_t i = 0; i < 10; ++i) {
    in.Read(kFirstModeHandler + static_cast<MemberId>(i), engine.event_handler(static_cast<EEngineEvent>(i)));
  }
  std::vector<CScriptBlock> buttons;
  in.Read(kWindowButtonHandlers, buttons);
  // At most four saved buttons are used; a shorter list leaves the rest at their reset values.
  for (std::size_t i = 0; i < std::min<std::size_t>(buttons.size(), 4); ++i) {
    engine.event_handler(static_cast<EEngineEvent>(static_cast<std::size_t>(EEngineEvent::kWindowButtonAny) + i)) =
        buttons[i];
  }
  in.Read(kDirectionHandler, engine.event_handler(EEngineEvent::kDirectionChange));
  in.Read(kFrameHandler, engine.frame_handler());
  in.Read(kClickWaitInHandler, engine.click_wait_in_handler());
  in.Read(kClickWaitOutHandler, engine.click_wait_out_handler());
  in.Read(kSaveHandler, engine.save_handler());
  in.Read(kLoadHandler, engine.load_handler());
  in.Read(kInputEventHandler, engine.input_event_handler());
  in.Read(kDebugSkipOutHandler, engine.debug_skip_out_handler());

  engine.save_record().Read(in);
  std::map<std::string, CLayerScene::Tags> layer_tags;
  in.Read(kLayerTags, layer_tags);
  // The reset made a default key configuration; the saved one replaces it.
  if (ISerializable* keys = engine.services().input->KeyConfig()) in.Read(kKeyConfig, *keys);
  in.Read(kVariables, engine.variables());
  std::vector<std::string> groups;
  in.Read(kLayersFirst, groups);
  for (const auto& member : extra_members_) member.second(in);

  // Saved contexts never wait for a time of another run.
  engine.caret().FinishLoad(engine.frame_time());
  for (CCaret& context : engine.call_stack()) {
    context.FinishLoad(engine.frame_time());
    // Repair runs after FinishLoad, for every saved call-stack context and then the current
    // position.
    RepairPosition(context);
  }
  RepairPosition(engine.caret());

  // ---- the replay, halted: no tag may wait or move the position meanwhile ----
  const std::int32_t loaded_state = engine.caret().state;
  // Halted so that no replayed tag can wait or move the position; loaded_state is put back once
  // the replay is done.
  engine.caret().state = kStateHalted;
  CStage* stage = engine.services().stage->GetStage();
  if (stage) {
    for (const std::string& id : groups) {
      // Groups that no tag recreates are made empty first, so deeper layers replayed later have a
      // parent. The parents-first order lets each setChild find its parent.
      if (!id.empty() && !stage->findLayer(id)) stage->setChild(id, stage->createGroup());
    }
  }
  Replay();
  // Pass 0 runs only the creating tags and pass 1 everything else, so property tags find their
  // layers. Within a pass the map's ordering puts "a" before "a.b", so parents come before
  // children.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [id, tags] : layer_tags) {
      for (const CScriptBlock& tag : tags) {
        const std::string& name = tag.GetName();
        const bool creates = name == "lyc" || name == "anime" || name == "video";
        if (creates == (pass == 0)) engine.ExecuteTag(tag, true);
      }
    }
  }
  for (const auto& [id, tags] : layer_events) {
    for (const auto& [name, tag] : tags) engine.ExecuteTag(tag, true);
  }
  // Set last: recreating a layer forgets the records of the one it replaces.
  engine.layer_scene().SetRecords(std::move(layer_tags), std::move(layer_events));
  if (IMessageLayerRestore* messages = engine.save_record().message_layers()) messages->AfterReplay();
  // Copies: a sound tag may touch the record while it runs.
  const CSaveRecord& record = engine.save_record();
  // Only when the record marks music as playing.
  if (record.bgm_active()) engine.ExecuteTag(CScriptBlock(record.bgm_tag()), true);
  // Copied first because a running sound tag may change the record's map during the loop.
  const std::map<std::string, CScriptBlock> effects = record.se_tags();
  for (const auto& [id, tag] : effects) engine.ExecuteTag(tag, true);

  engine.caret().state = loaded_state;
  // The loaded game starts without auto mode or skipping, quietly: an out-event handler would
  // move the position just restored.
  modes.auto_on = modes.command_skip = modes.control_skip = false;
  // The loaded page is what the player sees.
  if (stage) stage->flip();
}

// Message layers come first: the last snapshot of each layer with any. Then the break-rule tags,
// then each layer's page tags.
void CSaveData::Replay() {
  CKavelin& engine = *engine_;
  CSaveRecord& record = engine.save_record();
  IMessageLayerRestore* messages = record.message_layers();
  if (messages) {
    for (const auto& [layer, list] : record.snapshots()) {
      if (list.empty()) continue;
      messages->EnsureLayer(layer);
      messages->GiveSnapshot(layer, *list.back());
    }
  }
  for (const auto slot : {CSaveRecord::kProhibitAtBreak, CSaveRecord::kIndentAtBreak}) {
    const std::map<std::string, CScriptBlock> tags = record.restore_tags(slot);
    for (const auto& [layer, tag] : tags) {
      if (messages) messages->EnsureLayer(layer);
      engine.ExecuteTag(tag, true);
    }
  }
  // The current layer is remembered because MakeCurrent below switches it for each page.
  const std::string current = messages ? messages->CurrentLayer() : std::string();
  const std::map<std::string, CSaveRecord::Tags> pages = record.page_tags();
  for (const auto& [layer, tags] : pages) {
    if (messages) messages->MakeCurrent(layer);
    bool scene = false;
    for (const CScriptBlock& tag : tags) {
      // scein and sceout are not executed; they only toggle the flag, and its final value goes to
      // ClosePage.
      if (tag.GetName() == "scein") {
        scene = true;
      } else if (tag.GetName() == "sceout") {
        scene = false;
      } else {
        engine.ExecuteTag(tag, true);
      }
    }
    if (messages) messages->ClosePage(scene);
  }
  if (messages && !current.empty()) {
    messages->MakeCurrent(current);
    // The current layer is put back and also stored in s.current_message_layer.
    engine.variables().SetString("s.current_message_layer", current);
  }
}

void CSaveData::RepairPosition(CCaret& context) {
  // The empty block (a position past the end, or a handler-only context) has nothing to match.
  if (context.block.GetName().empty() || context.script.empty()) return;
  CKavelin& engine = *engine_;
  std::string name = context.script;
  // A script that fails to load, or is not found afterwards, leaves the index as it was.
  if (engine.LoadScript(name)) return;
  const std::shared_ptr<const CScript> script = engine.FindScript(name);
  if (!script) return;
  const std::vector<CScriptBlock>& blocks = script->blocks;
  const std::int64_t count = static_cast<std::int64_t>(blocks.size());
  const std::int64_t saved = context.index;
  auto matches = [&](std::int64_t at) {
    return at >= 0 && at < count && SameBlock(blocks[static_cast<std::size_t>(at)], context.block);
  };
  if (matches(saved)) return;
  // Short blocks (@, rp, rt) repeat all over a script: the nearest equal block is the one that
  // moved, not the first one in the file.
  const std::int64_t reach = std::max(saved + 1, count - saved);
  for (std::int64_t distance = 1; distance <= reach; ++distance) {
    // Forward is tried before backward at each distance, so a tie goes to the later block. With
    // matches at 8 and 13 and saved = 10, index 8 is found at distance 2.
    for (const std::int64_t at : {saved + distance, saved - distance}) {
      if (!matches(at)) continue;
      engine.Log(1, CKavelin::GameText(Format(kRepaired, context.script, context.index, static_cast<std::size_t>(at))));
      context.index = static_cast<std::int32_t>(at);
      return;
    }
  }
  // No equal block anywhere: the index stays and the message shows 0 as the target.
  engine.Log(1, CKavelin::GameText(Format(kRepairFailed, context.script, context.index, 0)));
}

// ---- the tags ----

void RegisterSaveTags(CTagTable& table) {
  table.Register("save", [](CKavelin& engine, CScriptBlock& tag, bool) {
    // An empty or missing file attribute saves no slot and still writes the global and system
    // files.
    engine.services().save_data->Save(tag.GetAttribute("file"), true);
  });
  table.Register("load", [](CKavelin& engine, CScriptBlock& tag, bool) {
    // A failed load ends the tag. A successful one plays a transition only when the tag has a type
    // attribute.
    if (engine.services().save_data->Load(tag.GetAttribute("file"), true)) return;
    if (!tag.HasAttribute("type")) return;
    // The loaded screen comes in through the transition the tag describes.
    if (const TagHandler* trans = engine.tags().Find("trans")) {
      // The load tag's own attributes describe the transition, so a copy renamed "trans" is passed
      // straight to that tag's handler.
      CScriptBlock transition = tag;
      transition.SetName("trans");
      (*trans)(engine, transition, false);
    }
  });
}

}  // namespace kavelin
