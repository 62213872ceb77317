// Save data over a real save folder: game slots written and loaded back into the same state, the
// replay order of the restore record, the repair of positions in edited scripts, damaged files,
// the global and system data, NO_SAVE, a failing write, and a process killed while it saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "../files/temp_folder.h"
#include "engine/save_data.h"
#include "engine_fakes.h"
#include "persist/save_file.h"

namespace kavelin::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

bool HasLine(const Lines& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An engine over in-memory scripts whose save data is the real one, writing into a temporary
// save folder.
struct CSaveHarness {
  explicit CSaveHarness(const Files& files, bool no_save = false)
      : h(files, 3, [&](SEngineServices& services) {
          CDynamicVariables::Instance().SetString("SaveDataPath", folder.path().string());
          auto data = std::make_unique<CSaveData>(no_save);
          save_data = data.get();
          services.save_data = std::move(data);
        }) {
    save_data->AttachEngine(*h.engine);
    h.engine->Reset(false);  // again, now with the global and system data
  }
  CTempFolder folder;
  CSaveData* save_data = nullptr;
  CEngineHarness h;
  CKavelin& engine() { return *h.engine; }
  bool Load(const std::string& name) { return save_data->Load(name, false); }
};

// ---- a game slot ----

const Files kGame = {
    {"main.iet",
     "[var name=score data=7]\n[var name=t.temp data=1]\n[var name=g.seen data=1]\n"
     "[setonautomodein file=main.iet label=x]\n[autosave allow=1]\n[call file=sub.iet label=inner]\n"
     "*x\n[debugprint data=x level=1]\n[exit]\n"},
    {"sub.iet", "*inner\n[save file=slot1.dat]\n[debugprint data=after-save level=1]\n@\n[return]\n"},
};

TEST(SaveSlot, LoadsIntoTheSavedPositionWithItsCallStackVariablesAndHandlers) {
  CSaveHarness s(kGame);
  s.h.Frame();
  ASSERT_EQ(s.h.State(), kStateClickWait);
  ASSERT_TRUE(fs::exists(s.folder.path() / "slot1.dat"));
  // The save tag wrote the global and system data too.
  EXPECT_TRUE(fs::exists(s.folder.path() / "saveg.dat"));
  EXPECT_TRUE(fs::exists(s.folder.path() / "system.dat"));
  // Everything changes after the save...
  s.h.Click();
  const auto read_marks = s.engine().read_map();
  s.engine().variables().SetString("score", "99");
  s.engine().variables().SetString("t.other", "1");
  s.engine().event_handler(EEngineEvent::kAutoModeIn) = CScriptBlock();
  s.save_data->SetAutosaveMode(0);
  s.h.log->lines.clear();

  // ...and the load puts it back: right after the save tag, one call deep.
  ASSERT_FALSE(s.Load("slot1.dat"));
  EXPECT_EQ(s.h.State(), kStateRunning);
  EXPECT_EQ(s.h.Depth(), 1u);
  EXPECT_EQ(s.engine().caret().script, "sub.iet");
  EXPECT_EQ(s.h.Var("score"), "7");
  EXPECT_EQ(s.h.Var("t.temp"), "");
  EXPECT_EQ(s.h.Var("t.other"), "");
  EXPECT_EQ(s.h.Var("g.seen"), "1");
  EXPECT_EQ(s.engine().event_handler(EEngineEvent::kAutoModeIn).GetAttribute("label"), "x");
  EXPECT_EQ(s.save_data->AutosaveMode(), 1);
  EXPECT_EQ(s.save_data->loaded_version(), 1002u);
  // Read marks survive the load.
  EXPECT_EQ(s.engine().read_map(), read_marks);

  s.h.Frame();
  EXPECT_TRUE(HasLine(s.h.log->lines, "after-save"));
  EXPECT_EQ(s.h.State(), kStateClickWait);
  s.h.Click();
  EXPECT_TRUE(HasLine(s.h.log->lines, "x"));
}

TEST(SaveSlot, AClickWaitSavedByTheAutosaveIsLoadedAsAClickWait) {
  CSaveHarness s(
      Files{{"main.iet", "[autosave allow=2]\n[debugprint data=one level=1]\n@\n[debugprint data=two level=1]\n@\n"}});
  s.engine().save_handler() = "saved";
  s.engine().load_handler() = "loaded";
  s.h.Frame();
  ASSERT_EQ(s.h.State(), kStateClickWait);
  // The Lua handlers run around the save and the load with the file's name.
  using Call = std::pair<std::string, CScriptBlock::Attributes>;
  ASSERT_EQ(s.h.lua->functions, (std::vector<Call>{{"saved", {{"file", "autosave.dat"}}}}));
  const std::string first = ReadFile(s.folder.path() / "autosave.dat");
  s.h.Click();
  ASSERT_NE(ReadFile(s.folder.path() / "autosave.dat"), first);
  fs::path copy = s.folder.path() / "first.dat";
  std::ofstream(copy, std::ios::binary) << first;
  ASSERT_FALSE(s.Load("first.dat"));
  EXPECT_EQ(s.h.lua->functions.back(), (Call{"loaded", {{"file", "first.dat"}}}));
  EXPECT_EQ(s.h.State(), kStateClickWait);
  s.h.log->lines.clear();
  s.h.Click();
  EXPECT_TRUE(HasLine(s.h.log->lines, "two"));
}

// ---- the replay ----

// Records every tag the load replays, with the flag and the run state it ran in, and the message
// layer calls in the same list.
class CRecordingMessages final : public IMessageLayerRestore {
 public:
  explicit CRecordingMessages(Lines& events) : events_(events) {}
  std::unique_ptr<ISerializable> MakeSnapshot() override { return std::make_unique<CScriptBlock>(); }
  void EnsureLayer(const std::string& name) override { events_.push_back("ensure " + name); }
  void GiveSnapshot(const std::string& name, const ISerializable& snapshot) override {
    events_.push_back("snapshot " + name + " " + static_cast<const CScriptBlock&>(snapshot).GetName());
  }
  void MakeCurrent(const std::string& name) override {
    events_.push_back("current " + name);
    current_ = name;
  }
  std::string CurrentLayer() const override { return current_; }
  void ClosePage(bool scene) override { events_.push_back(scene ? "close scene" : "close"); }
  void AfterReplay() override { events_.push_back("after"); }
  std::string current_ = "message0";

 private:
  Lines& events_;
};

CScriptBlock Tag(const std::string& name, CScriptBlock::Attributes attributes) {
  return CScriptBlock(name, std::move(attributes), 3);
}

TEST(SaveReplay, StoredTagsRunHaltedInTheRestoreOrderAndTheRecordSurvives) {
  CSaveHarness s(Files{{"main.iet", "[save file=r.dat]\n@\n"}});
  Lines events;
  CRecordingMessages messages(events);
  CKavelin& engine = s.engine();
  const char* kReplayed[] = {"lyc", "anime",    "video",  "lyprop",    "lytween", "setonclick", "print",
                             "rt",  "prohibit", "indent", "wordparts", "splay",   "seplay",     "font"};
  for (const char* name : kReplayed) {
    engine.tags().Register(name, [&events](CKavelin& e, CScriptBlock& tag, bool replay) {
      events.push_back(tag.GetName() + " " + tag.GetAttribute("id") + (replay ? "" : " NOT-REPLAY") +
                       (e.GetState() == kStateHalted ? "" : " NOT-HALTED"));
    });
  }
  CLayerScene& scene = engine.layer_scene();
  scene.StartTags("b", Tag("anime", {{"id", "b"}}));
  scene.StartTags("a", Tag("lyc", {{"id", "a"}}));
  scene.AppendTag("a", Tag("lyprop", {{"id", "a"}}));
  scene.AppendTag("a", Tag("lytween", {{"id", "a"}}));
  scene.StartTags("c", Tag("video", {{"id", "c"}}));
  scene.SetEventTag("a", Tag("setonclick", {{"id", "a"}}));
  CSaveRecord& record = engine.save_record();
  record.SetMessageLayers(&messages);
  record.AppendPageTag("message1", Tag("print", {{"id", "p1"}}));
  record.AppendPageTag("message1", Tag("scein", {}));
  record.AppendPageTag("message1", Tag("rt", {{"id", "p2"}}));
  record.AppendPageTag("message0", Tag("print", {{"id", "p0"}}));
  record.AppendPageTag("message0", Tag("sceout", {}));
  record.PushSnapshot("message1", std::make_shared<CScriptBlock>(Tag("old", {})));
  record.PushSnapshot("message1", std::make_shared<CScriptBlock>(Tag("newest", {})));
  record.SetRestoreTag(CSaveRecord::kProhibitLatest, "message0", Tag("prohibit", {{"id", "B"}}));
  record.SetRestoreTag(CSaveRecord::kIndentLatest, "message0", Tag("indent", {{"id", "D"}}));
  record.PageBreak("message0");  // B and D move to A and C
  record.SetRestoreTag(CSaveRecord::kProhibitLatest, "message1", Tag("prohibit", {{"id", "B1"}}));
  record.SetRestoreTag(CSaveRecord::kIndentAtBreak, "message1", Tag("wordparts", {{"id", "C1"}}));
  record.sound().bgm_active = true;
  record.sound().bgm_tag = Tag("splay", {{"id", "bgm"}});
  record.sound().se_tags["se2"] = Tag("seplay", {{"id", "se2"}});
  record.sound().se_tags["se1"] = Tag("seplay", {{"id", "se1"}});
  record.sound().se_tags["once"] = CScriptBlock();  // a one-shot effect: nothing to replay
  s.h.Frame();
  ASSERT_EQ(s.h.State(), kStateClickWait);

  const auto saved_layer_tags = scene.layer_tags();
  const auto saved_event_tags = scene.event_tags();
  const auto saved_pages = record.page_tags();
  messages.current_ = "message1";
  ASSERT_FALSE(s.Load("r.dat"));
  const Lines expected = {
      "ensure message1",
      "snapshot message1 newest",  // the newest text state goes back
      "ensure message0",
      "prohibit B",
      "ensure message0",
      "indent D",  // in force at the break
      "ensure message1",
      "wordparts C1",
      "current message0",
      "print p0",
      "close",  // sceout ends the scene
      "current message1",
      "print p1",
      "rt p2",
      "close scene",
      "current message1",  // the current layer again
      "lyc a",
      "anime b",
      "video c",  // first the tags that create layers, by id
      "lyprop a",
      "lytween a",     // then the rest
      "setonclick a",  // pointer events once the layers exist
      "after",         // glyph layers hidden
      "splay bgm",
      "seplay se1",
      "seplay se2",  // music, then looping effects by id
  };
  EXPECT_EQ(events, expected);
  // Saved by the save tag: the game goes on after it.
  EXPECT_EQ(s.h.State(), kStateRunning);
  EXPECT_EQ(s.h.Var("s.current_message_layer"), "message1");
  // The load rebuilt the record: a save now stores the same.
  EXPECT_EQ(scene.layer_tags(), saved_layer_tags);
  EXPECT_EQ(scene.event_tags(), saved_event_tags);
  EXPECT_EQ(record.page_tags(), saved_pages);
  EXPECT_TRUE(record.bgm_active());
  EXPECT_EQ(record.se_tags().size(), 3u);
  EXPECT_EQ(record.restore_tags(CSaveRecord::kProhibitLatest).at("message1").GetAttribute("id"), "B1");
  ASSERT_EQ(record.snapshots().at("message1").size(), 2u);
  record.SetMessageLayers(nullptr);
}

TEST(SaveReplay, TheResetBeforeALoadEmptiesTheRecordsOfLaterTags) {
  CSaveHarness s(Files{{"main.iet", "[save file=r.dat]\n@\n"}});
  s.h.Frame();
  s.engine().layer_scene().StartTags("later", Tag("lyc", {{"id", "later"}}));
  s.engine().save_record().sound().bgm_active = true;
  s.engine().save_record().sound().bgm_tag = Tag("splay", {});
  ASSERT_FALSE(s.Load("r.dat"));
  EXPECT_TRUE(s.engine().layer_scene().layer_tags().empty());
  EXPECT_FALSE(s.engine().save_record().bgm_active());
}

// ---- positions in edited scripts ----

TEST(SaveRepair, ASavedPositionIsFoundAgainInTheEditedScript) {
  struct SCase {
    const char* name;
    const char* saved;   // the script when the game was saved (saves after its first block)
    const char* edited;  // the script when it is loaded
    std::int32_t index;  // where the loaded game stands
    const char* log;     // the repair line, or nothing
  };
  const SCase cases[] = {
      {"unchanged", "[save file=s.dat]\n[debugprint data=c]\n@\n", "[save file=s.dat]\n[debugprint data=c]\n@\n", 1,
       nullptr},
      {"lines inserted before", "[save file=s.dat]\n[debugprint data=c]\n@\n",
       "[debugprint data=x]\n[debugprint data=y]\n[save file=s.dat]\n[debugprint data=c]\n@\n", 3,
       "ロードデータを自己修復しました file:main.iet index:1->3"},
      {"a line number moved only", "[save file=s.dat]\n[debugprint data=c]\n@\n",
       "[save file=s.dat]\n\n\n[debugprint data=c]\n@\n", 1, nullptr},
      // Short blocks repeat: the nearest one wins, forward first.
      {"nearest of repeated blocks", "[save file=s.dat]\n@\n[debugprint data=c]\n",
       "@\n[debugprint data=x]\n@\n[debugprint data=y]\n@\n", 2, "index:1->2"},
      {"nearest backwards", "[debugprint data=q]\n[debugprint data=r]\n[save file=s.dat]\n@\n",
       "[debugprint data=q]\n@\n[debugprint data=r]\n[debugprint data=s]\n[debugprint data=t]\n[debugprint data=u]\n",
       1, "index:3->1"},
      {"gone", "[save file=s.dat]\n[debugprint data=c]\n@\n", "[save file=s.dat]\n[debugprint data=z]\n@\n", 1,
       "ロードデータの自己修復に失敗しました file:main.iet index:1"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string saved = c.saved;
    // The case "nearest backwards" saves at its third block.
    CSaveHarness s(Files{{"main.iet", saved}});
    s.h.Frame();
    ASSERT_TRUE(fs::exists(s.folder.path() / "s.dat"));
    s.h.scripts->SetText("main.iet", std::string("[&linetag allow=0]\n") + c.edited);
    s.h.log->lines.clear();
    ASSERT_FALSE(s.Load("s.dat"));
    EXPECT_EQ(s.engine().caret().index, c.index);
    if (c.log) {
      EXPECT_TRUE(HasLine(s.h.log->lines, c.log)) << (s.h.log->lines.empty() ? "" : s.h.log->lines[0]);
    } else {
      EXPECT_FALSE(HasLine(s.h.log->lines, "ロードデータ"));
    }
  }
}

// ---- failures ----

TEST(SaveFailures, AMissingOrDamagedSlotChangesNothing) {
  CSaveHarness s(Files{{"main.iet", "[var name=v data=1]\n[save file=s.dat]\n[var name=v data=2]\n@\n"}});
  s.h.Frame();
  const std::string good = ReadFile(s.folder.path() / "s.dat");
  ASSERT_GT(good.size(), 12u);
  s.h.log->lines.clear();
  EXPECT_TRUE(s.Load("missing.dat"));
  std::vector<std::string> damaged;
  for (std::size_t size = 0; size < good.size(); ++size) damaged.push_back(good.substr(0, size));
  std::string forged = good;
  forged[3] = 'Q';  // an unknown kind
  damaged.push_back(forged);
  forged = good;
  forged[8] ^= 1;  // the stored length one off
  damaged.push_back(forged);
  for (const std::string& bytes : damaged) {
    std::ofstream(s.folder.path() / "bad.dat", std::ios::binary) << bytes;
    ASSERT_TRUE(s.Load("bad.dat")) << bytes.size();
  }
  EXPECT_EQ(s.h.Var("v"), "2");
  EXPECT_EQ(s.h.State(), kStateClickWait);
  EXPECT_TRUE(s.h.log->lines.empty());
  // The load tag of a missing file ends without a transition and the game goes on.
  s.h.engine->ExecuteTag(CScriptBlock("load", {{"file", "missing.dat"}, {"type", "1"}}, 0), false);
  EXPECT_EQ(s.h.State(), kStateClickWait);
}

TEST(SaveFailures, NoSaveWritesNothingAtAllAndLoadsStillWork) {
  CSaveHarness writer(Files{{"main.iet", "[var name=g.x data=1]\n[save file=s.dat]\n@\n"}});
  writer.h.Frame();
  const std::string slot = ReadFile(writer.folder.path() / "s.dat");
  CSaveHarness s(Files{{"main.iet", "[var name=g.x data=1]\n[autosave allow=2]\n[save file=s.dat]\n@\n"}}, true);
  s.h.Frame();
  s.save_data->SaveAtExit();
  EXPECT_TRUE(fs::is_empty(s.folder.path()));
  std::ofstream(s.folder.path() / "in.dat", std::ios::binary) << slot;
  EXPECT_FALSE(s.Load("in.dat"));
}

TEST(SaveFailures, AFailedWriteKeepsTheOldFileAndTheChangedMarkAndIsLogged) {
  CSaveHarness s(Files{{"main.iet", "@\n"}});
  s.engine().variables().SetString("g.small", "1");
  s.save_data->Save("", false);
  const fs::path global = s.folder.path() / "saveg.dat";
  const std::string old = ReadFile(global);
  ASSERT_FALSE(old.empty());
  ASSERT_FALSE(s.engine().variables().GlobalDataChanged());
  // Random text does not compress: the file outgrows the limit below.
  std::mt19937 random(5);
  std::string big(600000, ' ');
  for (char& c : big) c = static_cast<char>('a' + random() % 26);
  s.engine().variables().SetString("g.big", big);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  s.save_data->Save("", false);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(ReadFile(global), old);
  EXPECT_TRUE(s.engine().variables().GlobalDataChanged());
  EXPECT_TRUE(HasLine(s.h.log->lines, "セーブデータを書き込めませんでした file:saveg.dat"));
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(s.folder.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);  // saveg.dat and system.dat: no temporary file is left
}

// ---- global and system data ----

TEST(SaveGlobal, GlobalAndSystemDataAndReadMarksSurviveARestart) {
  std::string folder;
  std::map<std::string, std::set<std::int32_t>> marks;
  {
    CSaveHarness s(Files{
        {"main.iet", "[var name=g.ending data=3]\n[var name=s.textspeed data=40]\n[var name=plain data=1]\n@\n"}});
    s.h.Frame();
    marks = s.engine().read_map();
    s.engine().OnQuit();
    // Keep the folder for the next engine.
    folder = (fs::temp_directory_path() / ("kavelin_global_" + std::to_string(getpid()))).string();
    fs::remove_all(folder);
    fs::copy(s.folder.path(), folder);
  }
  CSaveHarness s(Files{{"main.iet", "@\n"}});
  for (const char* name : {"saveg.dat", "system.dat"}) fs::copy_file(fs::path(folder) / name, s.folder.path() / name);
  fs::remove_all(folder);
  s.engine().Reset(false);
  EXPECT_EQ(s.h.Var("g.ending"), "3");
  EXPECT_EQ(s.h.Var("s.textspeed"), "40");
  EXPECT_EQ(s.h.Var("plain"), "");
  EXPECT_EQ(s.engine().read_map(), marks);
  EXPECT_FALSE(s.engine().variables().GlobalDataChanged());
}

TEST(SaveGlobal, ACaseVariantNameWritesTheExistingFile) {
  CSaveHarness s(Files{{"main.iet", "[save file=Slot1.dat]\n[save file=slot1.DAT]\n@\n"}});
  s.h.Frame();
  std::size_t slots = 0;
  for (const auto& entry : fs::directory_iterator(s.folder.path())) slots += entry.path().filename() == "Slot1.dat";
  EXPECT_EQ(slots, 1u);
  EXPECT_FALSE(fs::exists(s.folder.path() / "slot1.DAT"));
  EXPECT_FALSE(s.Load("SLOT1.dat"));
}

// ---- killed while saving ----

// The child saves two known states into one slot, one after the other, until it is killed. Each
// save is a few megabytes of variables, so kills land inside the compression, the write and the
// rename. Whatever the moment, the slot is one of the two complete files.
TEST(SaveKill, KillingTheProcessDuringASaveNeverLosesThePreviousSave) {
  CTempFolder work;
  const fs::path folder = work.path();
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    fs::remove(folder / "ready");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CSaveHarness s(Files{{"main.iet", "@\n"}});
      CDynamicVariables::Instance().SetString("SaveDataPath", folder.string());
      std::string text(1200000, ' ');
      std::mt19937 fill(3);
      for (char& c : text) c = static_cast<char>('a' + fill() % 16);
      auto state = [&](int which) {
        s.engine().variables().SetString("text", text);
        s.engine().variables().SetInt("which", which);
      };
      state(0);
      s.save_data->Save("a.dat", false);
      state(1);
      s.save_data->Save("b.dat", false);
      s.save_data->Save("slot.dat", false);
      std::ofstream(folder / "ready") << 1;
      for (int which = 0;; which ^= 1) {
        state(which);
        s.save_data->Save("slot.dat", false);
      }
    }
    while (!fs::exists(folder / "ready")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 250));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string slot = ReadFile(folder / "slot.dat");
    EXPECT_TRUE(slot == ReadFile(folder / "a.dat") || slot == ReadFile(folder / "b.dat")) << "round " << round;
  }
}

}  // namespace
}  // namespace kavelin::test
