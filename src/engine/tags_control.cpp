// Control and engine tags beyond the interpreter's own: the tag tag, waits, exec requests, the
// debug tags, the window title and cursor, the right-click, avoid and reset settings, native
// calls, the browser, file copies and the macro file list.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "core/encoding.h"
#include "core/number.h"
#include "engine/kavelin.h"
#include "engine/tags_control.h"
#include "files/atomic_file.h"
#include "files/file_system.h"
#include "files/kavelin_pack_file.h"
#include "files/os_path.h"
#include "vars/dynamic_variables.h"

// Passed to posix_spawnp so that xdg-open inherits the engine's environment.
extern char** environ;

namespace kavelin {

namespace {
// These three texts go through CKavelin::GameText before they are logged, like the other game-text
// messages of the tag groups.
constexpr const char kBadParameter[] = "パラメータが不正です。";
constexpr const char kFileNotFound[] = "ファイルが見つかりません。";
constexpr const char kCannotWrite[] = "書き込み先ファイルが作成できません。";
// The ports the debug server may listen on.
constexpr std::int32_t kFirstServerPort = 1024;
// The range leaves out ports below 1024 and the dynamic range above 49151; DebugTag checks it
// before narrowing the port to 16 bits, so the cast cannot truncate.
constexpr std::int32_t kLastServerPort = 49151;

std::int32_t IntAttribute(const CScriptBlock& tag, const char* key) { return ParseLeadingInt(tag.GetAttribute(key)); }

// Keeps a computed wake time from being 0, which a wrapped sum can give: 4294967295 + 1 wraps to 0
// and becomes 1.
constexpr std::uint32_t NonZero(std::uint32_t t) { return t == 0 ? 1 : t; }

// Read on every call, so a change of the GameDataPath variable applies to the next path that is
// built.
std::string GameFolder() { return CDynamicVariables::Instance().GetString("GameDataPath"); }

std::string InFolder(const std::string& folder, const std::string& file) {
  // An empty folder gives the file name unchanged, and a folder that already ends in either
  // separator gets no second one: "data/" + "a.so" gives "data/a.so".
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + file;
  return folder + "/" + file;
}

// Only a leading slash or backslash counts, so "C:/x" is treated as relative here.
bool IsAbsolute(const std::string& path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

// Relative paths name files of the game folder, never of the current folder.
std::string GamePath(const std::string& path) { return IsAbsolute(path) ? path : InFolder(GameFolder(), path); }

// Converts a game string from the path encoding to UTF-8 for the platform; any other encoding is
// passed through as it is.
std::string ToUtf8(const std::string& text) {
  switch (GetPathEncoding()) {
    case kEncodingShiftJis:
      return ShiftJisToUtf8(text);
    case kEncodingEucJp: {
      std::string out;
      // A true result from ConvertEncoding returns the original bytes; otherwise the converted
      // text is returned.
      return ConvertEncoding("EUC-JP-MS", "UTF-8", text, out) ? text : out;
    }
    default:
      return text;
  }
}

// ---- tag ----

void TagTag(CKavelin& engine, CScriptBlock& tag, bool replay) {
  // An empty or missing data attribute is the only case that is reported.
  const std::string& data = tag.GetAttribute("data");
  if (data.empty()) {
    engine.LogScriptError(1, tag, CKavelin::GameText(kBadParameter));
    return;
  }
  const std::vector<std::string> items = SplitTagData(GetPathEncoding(), data);
  // The data must be a tag name followed by key/value pairs, so the count must be odd:
  // "layopt,id,a,left,10" gives 5 items. An even count is dropped silently.
  if (items.size() % 2 == 0) return;
  CScriptBlock::Attributes attributes;
  // Pairs start after the name; a key repeated later overwrites the earlier value.
  for (std::size_t k = 1; k + 1 < items.size(); k += 2) attributes[items[k]] = items[k + 1];
  // The built tag keeps this tag's line and the caller's replay flag, so the inner handler records
  // or skips recording the same way.
  engine.ExecuteTag(CScriptBlock(items[0], std::move(attributes), tag.GetLine()), replay);
}

// ---- wait ----

void WaitTag(CKavelin& engine, CScriptBlock& tag, bool) {
  const std::int32_t input = IntAttribute(tag, "input");
  // input=2 makes the wait vanish entirely while skipping; no wait flag or run state is set.
  if (input == 2 && engine.IsSkipping()) return;
  CCaret& caret = engine.caret();
  const std::uint32_t now = engine.frame_time();
  if (tag.HasAttribute("se")) {
    const std::string& id = tag.GetAttribute("se");
    const std::optional<SSoundInfo> sound = engine.services().sound->FindSound(id);
    // An unknown sound id ends the tag without a wait.
    if (!sound) return;
    if (!tag.HasAttribute("time")) {
      caret.waits[CCaret::kWaitSound] = true;
      caret.sound_id = id;
      caret.sound_handle = sound->handle;
    } else {
      // With a time given, a sound of unknown (zero) length gives no wait at all.
      if (sound->length_ms == 0) return;
      // The sound's whole length plus the extra time; the sum may wrap like the clock does.
      caret.waits[CCaret::kWaitTime] = true;
      // Example: now 1000, length 2500, time 500 gives a wake time of 4000.
      caret.wake_time = NonZero(now + sound->length_ms + static_cast<std::uint32_t>(IntAttribute(tag, "time")));
    }
  } else if (tag.HasAttribute("video")) {
    caret.waits[CCaret::kWaitLayer] = true;
    caret.layer_id = "video";
  } else {
    // scenario 1 and 2 wait on message state; any other value, including a missing one, is a plain
    // timed wait.
    switch (IntAttribute(tag, "scenario")) {
      case 1:
        caret.waits[CCaret::kWaitText] = true;
        break;
      case 2:
        caret.waits[CCaret::kWaitOldLines] = true;
        break;
      default:
        caret.waits[CCaret::kWaitTime] = true;
        caret.wake_time = NonZero(now + static_cast<std::uint32_t>(IntAttribute(tag, "time")));
        engine.services().messages->ShowClickGlyph(engine.IsSkipping());
        break;
    }
  }
  // Every branch that reaches here chooses the run state only by input: 1 waits for a click,
  // anything else is timed.
  engine.SetState(input == 1 ? kStateClickWait : kStateTimedWait);
}

// ---- exec ----

void ExecTag(CKavelin& engine, CScriptBlock& tag, bool) {
  const std::string& command = tag.GetAttribute("command");
  SEngineModes& modes = engine.modes();
  // Each request sets its mode flag and enters a timed wait whose wake time is the current frame
  // time.
  auto request = [&engine](bool& flag) {
    flag = true;
    engine.caret().wake_time = NonZero(engine.frame_time());
    engine.SetState(kStateTimedWait);
  };
  if (command == "rclick") {
    request(modes.rclick_requested);
  } else if (command == "hide") {
    request(modes.hide_requested);
  } else if (command == "backlog") {
    request(modes.backlog_requested);
  } else if (command == "automode") {
    engine.SetAutoMode(tag.GetAttribute("mode") != "0");
  } else if (command == "skip") {
    // Without a mode attribute the command-skip setting is toggled.
    engine.SetCommandSkip(tag.HasAttribute("mode") ? tag.GetAttribute("mode") != "0" : !modes.command_skip);
  } else if (command == "fullscreen") {
    engine.OnMaximized(false);
  } else if (command == "minimize") {
    engine.services().platform->ToggleMinimized();
  }
}

// ---- debugging ----

void DebugTag(CKavelin& engine, CScriptBlock& tag, bool) {
  // A missing mode or level keeps the engine's current value.
  engine.SetDebug(tag.HasAttribute("mode") ? IntAttribute(tag, "mode") : engine.debug_mode(),
                  tag.HasAttribute("level") ? IntAttribute(tag, "level") : engine.debug_level());
  IEngineDebug& debug = *engine.services().debug;
  // Only mode 2 tries the channel; a true result from OpenChannel is reported as the debugger
  // channel being unavailable.
  if (tag.HasAttribute("mode") && IntAttribute(tag, "mode") == 2 && debug.OpenChannel()) {
    engine.LogScriptError(1, tag, "debug: the debugger channel is not available");
  }
  if (tag.HasAttribute("server")) {
    const std::int32_t port = IntAttribute(tag, "server");
    // Ports outside 1024-49151 are only logged; the server is not started.
    if (port < kFirstServerPort || port > kLastServerPort) {
      engine.LogScriptError(1, tag,
                            "debug: server port " + std::to_string(port) + " is outside " +
                                std::to_string(kFirstServerPort) + "-" + std::to_string(kLastServerPort));
    } else if (debug.StartServer(static_cast<std::uint16_t>(port), tag.GetAttribute("server_root"))) {
      engine.LogScriptError(1, tag, "debug: the debug server is not available");
    }
  }
}

// Discards every script and reloads those in use; a script that no longer loads is reported like
// a missing file.
void DebugReloadTag(CKavelin& engine, CScriptBlock& tag, bool) {
  // A dialog attribute of "0" counts as absent.
  const bool box = tag.HasAttribute("dialog") && tag.GetAttribute("dialog") != "0";
  std::vector<std::string> failed;
  engine.ReloadScripts(box, &failed);
  for (const std::string& name : failed) engine.LogScriptError(1, tag, name + ": " + CKavelin::GameText(kFileNotFound));
}

// ---- native libraries ----

using NativeMethod = const char* (*)(const char*);
using NativeDelete = void (*)(const char*);

// Libraries stay loaded until the process ends.
class CNativeLibraries {
 public:
  // Skips the paths whose dlopen failed, since their null handles are kept in the map.
  ~CNativeLibraries() {
    for (auto& [path, handle] : handles_) {
      if (handle) dlclose(handle);
    }
  }
  void* Load(const std::string& path) {
    // The mutex covers both the lookup and the insert, so two threads cannot load the same path
    // twice.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = handles_.find(path);
    if (found != handles_.end()) return found->second;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failed dlopen is stored as null too, so that path is never retried during the run.
    handles_[path] = handle;
    return handle;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, void*> handles_;
};

CNativeLibraries& NativeLibraries() {
  // A function-local static is created on first use, and the language makes that first
  // construction thread-safe.
  static CNativeLibraries libraries;
  return libraries;
}

std::string CallNative(const std::string& module, const std::string& method, const std::string& param) {
  std::string relative;
  // A refused module name or a failed path conversion gives the empty string, as every other
  // failure here does.
  if (NativeModulePath(module, relative)) return std::string();
  std::string os_path;
  if (ToOsPath(InFolder(GameFolder(), relative), GetPathEncoding(), os_path)) return std::string();
  void* library = NativeLibraries().Load(os_path);
  if (!library) return std::string();
  const auto function = reinterpret_cast<NativeMethod>(dlsym(library, method.c_str()));
  const auto release = reinterpret_cast<NativeDelete>(dlsym(library, "Delete"));
  // The Delete symbol is looked up before the call, but only a missing method stops it from
  // running.
  if (!function) return std::string();
  const char* result = function(param.c_str());
  if (!result) return std::string();
  // The text is copied before release is called, since release receives the library's own buffer.
  std::string copy = result;
  if (!release) return std::string();  // a result nobody can free is not taken
  release(result);
  return copy;
}

// ---- browser ----

void OpenBrowser(CKavelin& engine, CScriptBlock& tag) {
  std::string target;
  // A refused URL is logged and nothing is started.
  if (BrowserTarget(tag.GetAttribute("url"), GameFolder(), target)) {
    engine.Log(1, "openbrowser: refused " + tag.GetAttribute("url"));
    return;
  }
  // The target is a single argument to xdg-open with no shell between them, so spaces or quotes in
  // it stay part of one argument.
  std::vector<char*> argv = {const_cast<char*>("xdg-open"), target.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp finds xdg-open through PATH.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
    engine.Log(1, "openbrowser: xdg-open could not be started");
    return;
  }
  // The detached thread reaps the child with waitpid so that it does not linger as a zombie; the
  // tag itself never waits for the browser.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

// ---- file ----

void FileTag(CKavelin& engine, CScriptBlock& tag, bool) {
  const std::string& command = tag.GetAttribute("command");
  if (command == "copy") {
    CKavelinPackFile source;
    // The source is read through the pack file, while the destination is always a real file
    // resolved by GamePath.
    if (source.Open(tag.GetAttribute("src"))) {
      engine.LogScriptError(1, tag, CKavelin::GameText(kFileNotFound));
      return;
    }
    if (CopyToFile(source, GamePath(tag.GetAttribute("dst")), GetPathEncoding())) {
      engine.LogScriptError(1, tag, CKavelin::GameText(kCannotWrite));
    }
  } else if (command == "delete") {
    // Failure to delete is not reported.
    RemoveFile(GamePath(tag.GetAttribute("target")), GetPathEncoding());
  } else if (command == "clear_cache") {
    FlushArchiveCaches();
  }
}
}  // namespace

std::vector<std::string> SplitTagData(int encoding, std::string_view data) {
  // Starts with one empty item, so empty data yields one empty item and a trailing comma adds an
  // empty last item: "a," gives "a" and "".
  std::vector<std::string> items(1);
  const char* const end = data.data() + data.size();
  for (const char* p = data.data(); p < end;) {
    // Example: "a\,b,c" gives "a,b" and "c". A backslash before any other character, or at the
    // end, is copied as a normal character.
    if (*p == '\\' && p + 1 < end && (p[1] == ',' || p[1] == '\\')) {
      items.back() += p[1];
      p += 2;
    } else if (*p == ',') {
      items.emplace_back();
      ++p;
    } else {
      // CharLength keeps a multibyte character whole, so a trail byte that equals ',' or '\' is
      // never split or taken as an escape.
      const std::size_t length = CharLength(encoding, p, end);
      items.back().append(p, length);
      p += length;
    }
  }
  return items;
}

bool NativeModulePath(const std::string& module, std::string& relative) {
  std::string path = module;
  std::replace(path.begin(), path.end(), '\\', '/');
  // Refuses an empty name, a leading slash and a drive form such as "C:/x".
  if (path.empty() || path[0] == '/' || (path.size() >= 2 && path[1] == ':')) return true;
  std::size_t start = 0;
  // Using <= also checks the last component; the min() turns a missing slash into the end of the
  // string.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    // Only a component of exactly "..": "lib/../x.dll" is refused, while "..." or "a..b" pass.
    if (path.compare(start, slash - start, "..") == 0 && slash - start == 2) return true;
    start = slash + 1;
  }
  if (path.size() >= 4) {
    std::string suffix = path.substr(path.size() - 4);
    // The suffix check ignores letter case: "Plug.DLL" becomes "Plug.so", and a name without
    // ".dll" keeps its suffix.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    if (suffix == ".dll") path.replace(path.size() - 4, 4, ".so");
  }
  relative = path;
  return false;
}

bool BrowserTarget(const std::string& url, const std::string& game_folder, std::string& target) {
  const std::size_t colon = url.find(':');
  // A leading colon, as in ":x", is not a scheme and falls through to the file case.
  if (colon != std::string::npos && colon > 0) {
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
      target = url;
      return false;
    }
  }
  // Otherwise only an existing file of the game folder, by its absolute path.
  std::string relative;
  // Any colon left over after the scheme check refuses the URL, as in "file:/x"; the module rules
  // are reused to refuse absolute paths and "..".
  if (url.empty() || NativeModulePath(url, relative) || colon != std::string::npos) return true;
  std::string os_path;
  if (ToOsPath(InFolder(game_folder, url), GetPathEncoding(), os_path)) return true;
  // Opening the file confirms that a regular file exists before its path is given out.
  std::FILE* file = OpenRegularFile(os_path);
  if (!file) return true;
  std::fclose(file);
  // realpath allocates the absolute path with malloc, so it is released with free after it is
  // copied.
  char* absolute = realpath(os_path.c_str(), nullptr);
  if (!absolute) return true;
  target = absolute;
  std::free(absolute);
  return false;
}

bool CopyToFile(CFile& source, const std::string& destination, int encoding) {
  CAtomicFile out;
  if (out.Open(destination, encoding)) return true;
  // Copies in 1 MiB chunks; a Read of 0 ends the loop.
  constexpr std::size_t kChunk = 1048576;
  std::vector<char> buffer(kChunk);
  for (std::size_t got; (got = source.Read(buffer.data(), buffer.size())) > 0;) {
    if (out.Write(buffer.data(), got)) return true;
  }
  // The result of Commit is the result of the copy.
  return out.Commit();
}

void RegisterControlTags(CTagTable& table) {
  table.Register("tag", TagTag);
  table.Register("wait", WaitTag);
  table.Register("exec", ExecTag);
  // These names take no action but are registered, so they replace their placeholders and are
  // never looked up as macros.
  for (const char* name : {"statusbar", "vibrate", "trophy"}) table.Register(name, [](CKavelin&, CScriptBlock&, bool) {});
  table.Register("debug", DebugTag);
  table.Register("debugreload", DebugReloadTag);
  table.Register("calllua", [](CKavelin& engine, CScriptBlock& tag, bool) {
    std::string error;
    if (engine.services().lua->CallFunction(tag.GetAttribute("function"), tag.GetAttributes(), error)) {
      engine.LogScriptError(1, tag, error);
    }
  });
  table.Register("autosave", [](CKavelin& engine, CScriptBlock& tag, bool) {
    const std::string& allow = tag.GetAttribute("allow");
    // Only the single-character values "0", "1" and "2" are used; any other value leaves the
    // autosave mode unchanged.
    if (allow == "0" || allow == "1" || allow == "2") engine.services().save_data->SetAutosaveMode(allow[0] - '0');
  });
  table.Register("debugprint", [](CKavelin& engine, CScriptBlock& tag, bool) {
    engine.Log(IntAttribute(tag, "level"),
               engine.caret().script + "(" + std::to_string(tag.GetLine()) + "): " + tag.GetAttribute("data"));
  });
  table.Register("caption", [](CKavelin& engine, CScriptBlock& tag, bool) {
    engine.services().platform->SetTitle(ToUtf8(tag.GetAttribute("data")));
  });
  table.Register("openbrowser", [](CKavelin& engine, CScriptBlock& tag, bool) { OpenBrowser(engine, tag); });
  table.Register("callnative", [](CKavelin& engine, CScriptBlock& tag, bool) {
    const std::string result = CallNative(tag.GetAttribute("module"), tag.GetAttribute("method"), tag.GetAttribute("param"));
    engine.variables().SetString(tag.GetAttribute("result"), result);
  });
  table.Register("mouse", [](CKavelin& engine, CScriptBlock& tag, bool) {
    if (tag.HasAttribute("left") && tag.HasAttribute("top")) {
      int x = 0, y = 0;
      engine.services().input->GameToClient(static_cast<float>(IntAttribute(tag, "left")),
                                            static_cast<float>(IntAttribute(tag, "top")), x, y);
      engine.services().platform->WarpMouse(x, y);
    }
    // hide="0" shows the cursor; any other value hides it.
    if (tag.HasAttribute("hide")) engine.services().platform->ShowCursor(tag.GetAttribute("hide") == "0");
    if (tag.HasAttribute("autohide")) {
      // A negative autohide is clamped to 0 before the unsigned cast.
      engine.SetCursorAutoHide(static_cast<std::uint32_t>(std::max<std::int32_t>(0, IntAttribute(tag, "autohide"))));
    }
  });
  table.Register("keyconfig", [](CKavelin& engine, CScriptBlock& tag, bool) {
    // The role's codes and wheel flags are replaced by the listed codes (none: the role is left empty).
    if (!tag.HasAttribute("role")) {
      engine.LogScriptError(1, tag, "roleパラメータが必要です。");
      return;
    }
    engine.services().input->SetRoleKeys(IntAttribute(tag, "role"), tag.GetAttribute("keys"));
  });
  table.Register("rclick", [](CKavelin& engine, CScriptBlock& tag, bool) {
    // The right-click is enabled when allow is missing or is anything other than "0".
    engine.modes().rclick_enabled = tag.GetAttribute("allow") != "0" || !tag.HasAttribute("allow");
    if (tag.HasAttribute("file")) engine.modes().rclick_script = tag.GetAttribute("file");
  });
  table.Register("avoid", [](CKavelin& engine, CScriptBlock& tag, bool) {
    if (tag.HasAttribute("file")) engine.modes().avoid_file = tag.GetAttribute("file");
    if (tag.HasAttribute("windowbutton")) engine.modes().avoid_window_button = IntAttribute(tag, "windowbutton");
  });
  table.Register("reset", [](CKavelin& engine, CScriptBlock&, bool) {
    // The save runs first, before Reset and the variable clear wipe the state.
    engine.services().save_data->Save("", true);
    engine.Reset(true);
    engine.variables().ClearGameVariables();
  });
  table.Register("file", FileTag);
  table.Register("macroadd", [](CKavelin& engine, CScriptBlock& tag, bool) {
    auto& files = engine.macro_files();
    const std::string& file = tag.GetAttribute("file");
    // Adds a file at most once and keeps the order of first addition.
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  });
  table.Register("macrodel", [](CKavelin& engine, CScriptBlock& tag, bool) {
    auto& files = engine.macro_files();
    // Removes every copy of the name; an unknown name changes nothing.
    files.erase(std::remove(files.begin(), files.end(), tag.GetAttribute("file")), files.end());
  });
}

}  // namespace kavelin
