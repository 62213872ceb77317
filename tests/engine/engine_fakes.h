// Recording fakes of the engine's subsystems and a harness that runs an engine over in-memory
// scripts with a manual clock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "engine/kavelin.h"
#include "platform/clock.h"
#include "vars/dynamic_variables.h"

namespace kavelin::test {

// Roles and keys pressed "during" the next frame: queued by the test, seen by that one frame.
class CFakeInput final : public IEngineInput {
 public:
  // Moves the queued sets into place and empties the queues, so whatever was queued before a frame
  // is seen only by that frame. held_roles is left alone and stays until the test clears it.
  void Update(std::uint32_t) override {
    roles_ = std::move(next_roles);
    keys_ = std::move(next_keys);
    next_roles.clear();
    next_keys.clear();
  }
  bool IsRoleDown(int role) override { return roles_.count(role) != 0; }
  bool IsRoleHeld(int role) override { return held_roles.count(role) != 0; }
  bool IsKeyDown(int key) override { return keys_.count(key) != 0; }
  void StopWaiting() override { ++stop_waiting; }
  void ResetKeyConfig() override { ++key_config_resets; }
  void SetWheel(bool, bool) override {}

  // Tests write these sets directly. Only held_roles lasts across frames.
  std::set<int> next_roles, next_keys, held_roles;
  // Counters of calls the engine makes.
  int stop_waiting = 0, key_config_resets = 0;

 private:
  std::set<int> roles_, keys_;
};

class CFakeMessages final : public CNullMessages {
 public:
  // Records the data attribute. With text_comes_in set, each Print leaves the text incomplete
  // until CompleteText is called.
  void Print(const CScriptBlock& tag) override {
    printed.push_back(tag.GetAttribute("data"));
    text_complete = !text_comes_in;
  }
  bool IsTextComplete() const override { return text_complete; }
  void CompleteText() override {
    ++completions;
    text_complete = true;
  }
  void ShowClickGlyph(bool) override { glyph = true; }
  void HideClickGlyph() override { glyph = false; }
  // Keeps a copy of every appended tag, in order.
  void AppendPageTag(const CScriptBlock& tag) override { page_tags.push_back(tag); }

  std::vector<std::string> printed;
  std::vector<CScriptBlock> page_tags;
  bool text_comes_in = false;  // printed text needs CompleteText (or a click) to be complete
  bool text_complete = true;
  bool glyph = false;
  int completions = 0;
};

class CFakeSaveData final : public CNullSaveData {
 public:
  // Records each save by name, with "+system" added when system data is included, so "a" and
  // "a+system" are separate entries.
  void Save(const std::string& name, bool with_system) override {
    saves.push_back(name + (with_system ? "+system" : ""));
  }
  std::int32_t AutosaveMode() const override { return autosave_mode; }
  void SetAutosaveMode(std::int32_t mode) override { autosave_mode = mode; }
  void SaveAtExit() override { ++exit_saves; }

  std::vector<std::string> saves;
  std::int32_t autosave_mode = 0;
  int exit_saves = 0;
};

class CFakeSound final : public CNullSound {
 public:
  bool IsSyncSoundPlaying() const override { return sync_playing; }
  // Gives a copy of the registered info, or nullopt for an unknown id.
  std::optional<SSoundInfo> FindSound(const std::string& id) const override {
    const auto found = sounds.find(id);
    if (found == sounds.end()) return std::nullopt;
    return found->second;
  }
  // Plays while the id exists with the same handle and is listed as playing.
  bool IsPlaying(const std::string& id, std::int32_t handle) const override {
    const auto found = sounds.find(id);
    // A sound stops counting as playing if its id is removed, its handle changes, or it is taken
    // out of playing.
    return found != sounds.end() && found->second.handle == handle && playing.count(id) != 0;
  }
  // A full-window video plays from StartVideo until StopVideo or video_playing is cleared.
  bool StartVideo(const std::string& path, int volume_mb) override {
    // Records path and volume and sets video_playing; it returns false on every call.
    videos.emplace_back(path, volume_mb);
    video_playing = true;
    return false;
  }
  bool IsVideoPlaying() const override { return video_playing; }
  void StopVideo() override {
    ++video_stops;
    video_playing = false;
  }
  bool sync_playing = false;
  std::map<std::string, SSoundInfo> sounds;
  std::set<std::string> playing;
  std::vector<std::pair<std::string, int>> videos;
  bool video_playing = false;
  int video_stops = 0;
};

// Event filter scripted to return a value or fail; click-wait handlers recorded.
class CFakeLua final : public CNullLua {
 public:
  // Each of the four scripted calls records its argument, copies the scripted error out, and
  // returns true exactly when that error is non-empty, so true means failure.
  bool CallHandler(const std::string& name, std::string& error) override {
    calls.push_back(name);
    error = handler_error;
    return !handler_error.empty();
  }
  bool HasEventFilter() const override { return event_filter; }
  bool FilterEvent(const CScriptBlock& tag, std::int32_t& result, std::string& error) override {
    filtered.push_back(tag.GetName());
    // result is written even when the call fails.
    result = filter_result;
    error = filter_error;
    return !filter_error.empty();
  }

  bool CallFunction(const std::string& name, const CScriptBlock::Attributes& attributes, std::string& error) override {
    functions.emplace_back(name, attributes);
    error = function_error;
    return !function_error.empty();
  }

  bool HasTagFilter() const override { return tag_filter; }
  bool FilterTag(const CScriptBlock& tag, bool& cancel, std::string& error) override {
    tag_filtered.push_back(tag.GetName());
    // cancel comes from tag_cancel on every call, even when an error is set.
    cancel = tag_cancel;
    error = tag_filter_error;
    return !tag_filter_error.empty();
  }

  bool event_filter = false;
  bool tag_filter = false, tag_cancel = false;
  std::string tag_filter_error;
  std::vector<std::string> tag_filtered;
  std::int32_t filter_result = 0;
  std::string function_error;
  std::vector<std::pair<std::string, CScriptBlock::Attributes>> functions;
  std::string filter_error, handler_error;
  std::vector<std::string> calls, filtered;
};

class CFakeTouch final : public CNullTouch {
 public:
  void SetUseTouchHold(bool on) override { hold = on; }
  bool hold = false;
};

class CRecordingLog final : public ILogSink {
 public:
  // Keeps every line in order; the tests search the last line or count the lines.
  void WriteLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// A clock that moves by step_ms every time it is read (the busy-loop guard reads it).
class CTickingClock final : public IClock {
 public:
  // With the default step of 0 the clock stands still unless Sleep moves it. A nonzero step lets a
  // loop that polls Now see time pass.
  std::uint32_t Now() override { return now += step_ms; }
  void Sleep(std::uint32_t ms) override { now += ms; }
  std::uint32_t now = 1;
  std::uint32_t step_ms = 0;
};

using Files = std::map<std::string, std::string>;

// The raw pointers refer to fakes the engine owns through its services. They are valid while
// engine lives.
struct CEngineHarness {
  CFakeInput* input = nullptr;
  CFakeMessages* messages = nullptr;
  CFakeSaveData* saves = nullptr;
  CFakeSound* sound = nullptr;
  CFakeLua* lua = nullptr;
  CFakeTouch* touch = nullptr;
  CMemoryScriptSource* scripts = nullptr;
  CRecordingLog* log = nullptr;
  // The engine gets clock by address. engine is declared after clock, so it is destroyed first and
  // never holds a dangling clock.
  CTickingClock clock;
  // The harness's own time, kept apart from clock. Frame hands it to Step.
  std::uint32_t now = 1;
  std::unique_ptr<CKavelin> engine;

  // more: adds services of the test's own before the engine is built.
  explicit CEngineHarness(const Files& files, int debug_level = 3,
                          const std::function<void(SEngineServices&)>& more = {}) {
    // The settings go to the process-wide CDynamicVariables instance, so each harness overwrites
    // the last one's settings. The boot script is main.iet, so files must contain it.
    SetPathEncoding(kEncodingUtf8);
    CDynamicVariables& settings = CDynamicVariables::Instance();
    settings.SetString("ini.Boot", "main.iet");
    settings.SetInt("ini.DebugMode", 1);
    settings.SetInt("ini.DebugLevel", debug_level);
    SEngineServices services;
    services.input = Own(input);
    services.messages = Own(messages);
    services.save_data = Own(saves);
    services.sound = Own(sound);
    services.lua = Own(lua);
    services.touch = Own(touch);
    services.clock = &clock;
    // more runs after the fakes are placed, so it can replace any of them or add services such as
    // platform and stage.
    if (more) more(services);
    auto source = std::make_unique<CMemoryScriptSource>(kEncodingUtf8);
    // Every script gets a [&linetag allow=0] line at the start, which moves each script line down
    // by one.
    for (const auto& [name, text] : files) source->SetText(name, "[&linetag allow=0]\n" + text);
    scripts = source.get();
    auto sink = std::make_unique<CRecordingLog>();
    log = sink.get();
    engine = std::make_unique<CKavelin>(std::move(services), std::move(source), std::move(sink));
    // Reset(false) boots. A true result is kept rather than asserted, so a test can check
    // boot_failed itself.
    boot_failed = engine->Reset(false);
  }

  // One frame, the clock advanced by ms first.
  void Frame(std::uint32_t ms = 17) {
    // The default 17 ms is close to 60 frames a second. Frame(0) steps without any time passing.
    now += ms;
    engine->Step(now);
  }
  void Click() {
    // The decide role is queued for exactly this one frame.
    input->next_roles.insert(kRoleDecide);
    Frame();
  }
  std::int32_t State() const { return engine->GetState(); }
  std::size_t Depth() const { return engine->call_stack().size(); }
  std::string Var(const std::string& name) { return engine->variables().GetString(name); }

  bool boot_failed = false;

 private:
  template <class T>
  static std::unique_ptr<T> Own(T*& raw) {
    // Builds a T, stores its address in the harness's pointer, and hands ownership to the caller.
    auto made = std::make_unique<T>();
    raw = made.get();
    return made;
  }
};

}  // namespace kavelin::test
