// The sound and video tags over the real sound managers (mixing in step with the frame clock, no
// device): what each tag does to the managers, the id table and the restore records, the waits and
// queries that read them, the finish events, and the video wait's skip rules.
#include <gtest/gtest.h>

#include "display/kavelin_layer.h"
#include "engine/engine_sound.h"
#include "engine/engine_stage.h"
#include "engine/tags_sound.h"
#include "engine_fakes.h"
#include "files/file.h"
#include "graphics/software_renderer.h"
#include "graphics/surface_manager.h"

namespace kavelin::test {
namespace {

// The log text that Errors() leaves once the location prefix is gone; a missing sound file and a
// file of an unsupported format both log it.
constexpr char kFileError[] = "指定されたファイルは見つからないか、非対応形式です。";

// The committed sound fixtures of the media tests: 0.25 s stereo, and a 50 ms + 80 ms pair.
std::string Sound(const std::string& name) { return std::string(KAVELIN_MEDIA_FIXTURES) + "/" + name; }
// The fixture path is the media fixture folder joined with the file name by "/".
const std::string kTone = Sound("s16_stereo_44100.wav");
// Named without an extension; the id-table test expects a length of 130 ms, the 50 ms main file
// plus its 80 ms _b continuation.
const std::string kPair = Sound("loop_a");  // continues into loop_b beside it

// The engine with the real sound system; tags run through ExecuteTag as the script would.
struct CSoundHarness {
  // A non-owning pointer to the sound object the engine owns. It is set inside the services
  // callback, so it is only usable once h has been built.
  CEngineSound* sound = nullptr;
  // Owns the engine, its fakes and the log; every helper below goes through it.
  std::unique_ptr<CEngineHarness> h;

  // Builds a harness whose only script is main.iet. The services callback puts a real CEngineSound
  // in place of the fake, then lets more adjust the services further. The callback captures more
  // by reference, so it is only valid while this constructor runs.
  explicit CSoundHarness(const std::string& main = "[stop]\n", const std::function<void(SEngineServices&)>& more = {}) {
    h = std::make_unique<CEngineHarness>(Files{{"main.iet", main}}, 1, [this, &more](SEngineServices& services) {
      // Ownership moves into the services while sound keeps the raw pointer, so the tests can
      // reach the managers the engine drives.
      auto owned = std::make_unique<CEngineSound>(std::make_unique<CSoundSystem>(std::make_shared<CFileFactory>()));
      sound = owned.get();
      services.sound = std::move(owned);
      if (more) more(services);
    });
    // One frame runs the script up to its first stop or wait; with the default "[stop]" the engine
    // simply idles, and tags come only from Tag().
    h->Frame();
  }
  CKavelin& engine() { return *h->engine; }
  void Tag(const std::string& name, CScriptBlock::Attributes attributes, bool replay = false) {
    engine().ExecuteTag(CScriptBlock(name, std::move(attributes), 1), replay);
  }
  // The sound system's live tables, such as the id-to-handle map, as distinct from the save record
  // below.
  SSoundRecords& records() { return sound->records(); }
  // The save record's sound section, which is what the tags write so that a load can replay the
  // music and looping effects.
  CSaveRecord::SSound& restore() { return engine().save_record().sound(); }
  // Returns 0 for an id that is not in the table, the same value bgm_handle holds when no music
  // plays.
  int SeHandle(const std::string& id) {
    const auto found = records().se_handles.find(id);
    return found == records().se_handles.end() ? 0 : found->second;
  }
  // Cuts each log line after its first "): ", so a line "x): msg" gives "msg"; a line without that
  // marker is kept whole.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const std::string& line : h->log->lines) {
      const auto at = line.find("): ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return out;
  }
};

using Strings = std::vector<std::string>;

// In these tests a manager state of 2 means looping, 1 playing once and 0 stopped, as the test
// messages below show.
TEST(SoundTags, MusicPlaysLoopsFadesAndKeepsItsRecord) {
  CSoundHarness s;
  CSoundManager& bgm = s.sound->bgm();
  s.Tag("splay", {{"file", kTone}, {"gain", "500"}, {"pan", "-300"}});
  const int first = s.sound->bgm_handle;
  ASSERT_NE(first, 0);
  EXPECT_EQ(bgm.state(first), 2) << "splay without loop loops";
  EXPECT_EQ(bgm.gain(first), 500);
  EXPECT_EQ(bgm.pan(first), -300);
  EXPECT_TRUE(s.restore().bgm_active);
  EXPECT_EQ(s.restore().bgm_tag.GetAttribute("file"), kTone);

  // A time of 0 applies the fade at once, so the gain can be checked without stepping frames.
  s.Tag("sfade", {{"time", "0"}});
  s.Tag("span", {{"pan", "250"}});
  EXPECT_EQ(bgm.gain(first), 0) << "sfade without gain fades to silence";
  EXPECT_EQ(bgm.pan(first), 250);
  // The record keeps a gain attribute with an empty value, which is how a fade to silence is
  // written down; the next check tells it apart from a missing attribute.
  EXPECT_EQ(s.restore().bgm_tag.GetAttribute("gain"), "");
  EXPECT_TRUE(s.restore().bgm_tag.HasAttribute("gain"));
  EXPECT_EQ(s.restore().bgm_tag.GetAttribute("pan"), "250");
  s.Tag("span", {});
  EXPECT_EQ(bgm.pan(first), 0) << "span without pan centres";

  // A replayed sfade changes the sound but not the record.
  s.Tag("sfade", {{"gain", "700"}}, true);
  // The sound follows the replayed sfade while the record still holds the earlier empty gain.
  EXPECT_EQ(bgm.gain(first), 700);
  EXPECT_EQ(s.restore().bgm_tag.GetAttribute("gain"), "");

  // Starting new music replaces the old handle at once; the old one does not fade out.
  s.Tag("sfadein", {{"file", kTone}, {"loop", "0"}, {"time", "100"}});
  EXPECT_EQ(bgm.state(first), 0) << "the old music stops at once";
  EXPECT_EQ(bgm.state(s.sound->bgm_handle), 1);
  // The fade slot is one gain factor among several, so it starts at 0 while the tag's own gain is
  // left alone.
  EXPECT_EQ(bgm.gainSlot(s.sound->bgm_handle, CSoundManager::kFadeSlot), 0) << "fades in from silence";
  EXPECT_FALSE(s.restore().bgm_active) << "a non-looping splay clears the record";

  s.Tag("splay", {{"file", kTone}});
  const int playing = s.sound->bgm_handle;
  // sstop clears the record but leaves bgm_handle as it was; only the manager state shows that the
  // music stopped.
  s.Tag("sstop", {});
  EXPECT_FALSE(s.restore().bgm_active);
  EXPECT_EQ(s.sound->bgm_handle, playing) << "the handle keeps its value";
  EXPECT_EQ(bgm.state(playing), 0);
}

// A failed splay still stops the old music and sets bgm_handle to 0, and it clears both the active
// flag and the stored tag.
TEST(SoundTags, FailedMusicStopsTheOldAndForgetsItsRecord) {
  CSoundHarness s;
  s.Tag("splay", {{"file", kTone}});
  const int old = s.sound->bgm_handle;
  s.Tag("splay", {{"file", "no_such_music"}});
  EXPECT_EQ(s.Errors(), Strings{kFileError});
  EXPECT_EQ(s.sound->bgm_handle, 0);
  EXPECT_EQ(s.sound->bgm().state(old), 0);
  EXPECT_FALSE(s.restore().bgm_active);
  EXPECT_EQ(s.restore().bgm_tag.GetName(), "");
}

// Traced numbers: each frame advances 17 ms. After 10 frames, 170 ms of a 340 ms fade have passed,
// so both fade slots are near 500 of 1000, within 60. After 22 frames, 374 ms have passed, which
// is beyond 340, so the old handle has stopped.
TEST(SoundTags, CrossFadeFadesTheOldOutEvenWhenTheNewFails) {
  CSoundHarness s;
  CSoundManager& bgm = s.sound->bgm();
  s.Tag("splay", {{"file", kTone}});
  const int a = s.sound->bgm_handle;
  s.Tag("sxfade", {{"file", kTone}, {"time", "340"}});
  const int b = s.sound->bgm_handle;
  EXPECT_EQ(s.sound->fading_bgm_handle, a);
  EXPECT_EQ(bgm.gainSlot(b, CSoundManager::kFadeSlot), 0);
  for (int i = 0; i < 10; ++i) s.h->Frame(17);
  EXPECT_NEAR(bgm.gainSlot(a, CSoundManager::kFadeSlot), 500, 60) << "half way out";
  EXPECT_NEAR(bgm.gainSlot(b, CSoundManager::kFadeSlot), 500, 60) << "half way in";
  for (int i = 0; i < 12; ++i) s.h->Frame(17);
  EXPECT_EQ(bgm.state(a), 0) << "the old music stopped at the end of its fade";
  EXPECT_EQ(bgm.state(b), 2);

  // Unlike a failed splay, a failed sxfade fades out the current music (b, over 200 ms) and keeps
  // the record. 14 more frames make 238 ms, past the 200 ms fade.
  s.Tag("sxfade", {{"file", "no_such_music"}, {"time", "200"}});
  EXPECT_EQ(s.Errors(), Strings{kFileError});
  EXPECT_EQ(s.sound->bgm_handle, 0);
  EXPECT_EQ(bgm.state(b), 2) << "still fading out";
  EXPECT_TRUE(s.restore().bgm_active) << "a failed sxfade keeps the record";
  for (int i = 0; i < 14; ++i) s.h->Frame(17);
  EXPECT_EQ(bgm.state(b), 0);
}

TEST(SoundTags, SoundEffectsByIdWithTheirRecords) {
  CSoundHarness s;
  CSoundManager& se = s.sound->se();
  s.Tag("seplay", {{"id", "a"}, {"file", kTone}});
  const int first = s.SeHandle("a");
  EXPECT_EQ(se.state(first), 1) << "seplay without loop plays once";
  // Only looping effects are worth restoring, so a play-once seplay leaves the id's tag empty.
  EXPECT_EQ(s.restore().se_tags["a"].GetName(), "") << "a sound that plays once leaves an empty tag";
  s.Tag("seplay", {{"id", "a"}, {"file", kTone}, {"loop", "1"}, {"gain", "300"}, {"pan", "800"}});
  const int second = s.SeHandle("a");
  EXPECT_NE(second, first);
  // Playing again on an id that is in use stops the earlier handle at once and gives the id a new
  // handle.
  EXPECT_EQ(se.state(first), 0) << "the same id stops the first at once";
  EXPECT_EQ(se.state(second), 2);
  EXPECT_EQ(se.gain(second), 300);
  EXPECT_EQ(se.pan(second), 800);
  EXPECT_EQ(s.restore().se_tags["a"].GetName(), "seplay");

  s.Tag("sefade", {{"id", "a"}, {"gain", "600"}});
  s.Tag("sepan", {{"id", "a"}, {"pan", "-100"}});
  EXPECT_EQ(se.gain(second), 600);
  EXPECT_EQ(se.pan(second), -100);
  EXPECT_EQ(s.restore().se_tags["a"].GetAttribute("gain"), "600");
  EXPECT_EQ(s.restore().se_tags["a"].GetAttribute("pan"), "-100");

  // Ids that never played: the record still changes, the managers do not.
  s.Tag("sefade", {{"id", "ghost"}, {"gain", "5"}});
  EXPECT_EQ(s.restore().se_tags["ghost"].GetAttribute("gain"), "5");
  s.Tag("sefadeout", {{"id", "ghost"}});
  EXPECT_EQ(s.restore().se_tags.count("ghost"), 0u);

  s.Tag("sestop", {{"id", "a"}});
  EXPECT_EQ(s.restore().se_tags.count("a"), 0u);
  // sestop removes the record at once, but the id-to-handle entry is dropped only by the next
  // frame step.
  EXPECT_EQ(s.SeHandle("a"), second) << "the id stays until the frame step";
  s.h->Frame();
  EXPECT_EQ(s.records().se_handles.count("a"), 0u);

  // A failed seplay stops the id's sound and forgets its looping record.
  s.Tag("seplay", {{"id", "b"}, {"file", kTone}, {"loop", "1"}});
  const int b = s.SeHandle("b");
  s.Tag("seplay", {{"id", "b"}, {"file", "missing"}});
  EXPECT_EQ(s.Errors(), Strings{kFileError});
  EXPECT_EQ(se.state(b), 0);
  EXPECT_EQ(s.restore().se_tags.count("b"), 0u);
}

// While control skip is on, a skippable effect is neither played nor recorded; "skippable 0" opts
// an effect out of this.
TEST(SoundTags, SkippableSoundsAndDebugSkip) {
  CSoundHarness s;
  s.engine().SetControlSkip(true);
  s.Tag("seplay", {{"id", "a"}, {"file", kTone}, {"skippable", "1"}, {"loop", "1"}});
  EXPECT_EQ(s.records().se_handles.count("a"), 0u);
  EXPECT_EQ(s.restore().se_tags.count("a"), 0u) << "neither played nor recorded";
  s.Tag("seplay", {{"id", "a"}, {"file", kTone}, {"skippable", "0"}});
  EXPECT_EQ(s.sound->se().state(s.SeHandle("a")), 1) << "skippable 0 plays while skipping";
  s.engine().SetControlSkip(false);

  // Debug skip: nothing sounds, the records are written as if it had.
  s.engine().StartDebugSkip(1000);
  // Under debug skip the tags write the records as if the sound had played, but no manager gets a
  // handle.
  s.Tag("splay", {{"file", kTone}});
  s.Tag("seplay", {{"id", "d"}, {"file", kTone}, {"loop", "1"}});
  EXPECT_EQ(s.sound->bgm_handle, 0);
  EXPECT_EQ(s.records().se_handles.count("d"), 0u);
  EXPECT_TRUE(s.restore().bgm_active);
  EXPECT_EQ(s.restore().se_tags["d"].GetName(), "seplay");
  // The only sound left in the managers is the non-skippable effect played before debug skip
  // started.
  EXPECT_EQ(s.sound->bgm().size() + s.sound->se().size(), 1u) << "only the earlier effect";
}

// The variable s.segain.<id> feeds the system gain slot when the sound starts and again on each
// frame step. An id with no such variable gets the full 1000.
TEST(SoundTags, SystemGainPerIdAppliesAtPlayAndEveryFrame) {
  CSoundHarness s;
  CSoundManager& se = s.sound->se();
  s.engine().variables().SetInt("s.segain.v", 400);
  s.Tag("seplay", {{"id", "v"}, {"file", kTone}, {"loop", "1"}});
  const int h = s.SeHandle("v");
  EXPECT_EQ(se.gainSlot(h, CSoundManager::kSystemSlot), 400);
  s.engine().variables().SetInt("s.segain.v", 0);
  s.h->Frame();
  EXPECT_EQ(se.gainSlot(h, CSoundManager::kSystemSlot), 0) << "silenced by the next frame";
  s.Tag("seplay", {{"id", "w"}, {"file", kTone}, {"loop", "1"}});
  EXPECT_EQ(se.gainSlot(s.SeHandle("w"), CSoundManager::kSystemSlot), 1000) << "another id is untouched";
}

// voice and /voice go into the message page's tag list; the voice plays on an id and is recorded.
TEST(SoundTags, VoicesGoToThePageAndReplayFromTheBacklog) {
  CSoundHarness s;
  s.Tag("voice", {{"id", "v"}, {"file", kTone}});
  s.Tag("/voice", {});
  ASSERT_EQ(s.h->messages->page_tags.size(), 2u);
  EXPECT_EQ(s.h->messages->page_tags[0].GetName(), "voice");
  EXPECT_EQ(s.h->messages->page_tags[1].GetName(), "/voice");
  const int first = s.SeHandle("v");
  EXPECT_EQ(s.sound->se().state(first), 1);
  EXPECT_EQ(s.restore().se_tags.count("v"), 1u);

  // A page rebuilt by a load: the voice stays silent and nothing is recorded.
  s.Tag("voice", {{"id", "v2"}, {"file", kTone}}, true);
  s.Tag("/voice", {}, true);
  EXPECT_EQ(s.records().se_handles.count("v2"), 0u);
  EXPECT_EQ(s.h->messages->page_tags.size(), 2u);

  // The backlog's replay: the voice plays and takes the id, the records stay as they were.
  s.restore().se_tags.clear();
  // The backlog's replay takes the id from the voice already on it, stopping that first handle,
  // and it neither records the voice nor adds it to the page.
  ReplayVoice(s.engine(), CScriptBlock("voice", {{"id", "v"}, {"file", kTone}}, 1));
  EXPECT_EQ(s.sound->se().state(first), 0);
  EXPECT_EQ(s.sound->se().state(s.SeHandle("v")), 1);
  EXPECT_TRUE(s.restore().se_tags.empty());
  EXPECT_EQ(s.h->messages->page_tags.size(), 2u);
}

TEST(SoundTags, WaitsAndQueriesReadTheIdTable) {
  CSoundHarness s;
  // buffer -1 makes a static buffer, which matters for how the end of the sound is detected
  // further down.
  s.Tag("seplay", {{"id", "pair"}, {"file", kPair}, {"buffer", "-1"}});
  s.Tag("seplay", {{"id", "loop"}, {"file", kTone}, {"loop", "1"}, {"gain", "250"}});
  const auto pair = s.sound->FindSound("pair");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->handle, s.SeHandle("pair"));
  // 130 = 50 ms for loop_a + 80 ms for loop_b.
  EXPECT_EQ(pair->length_ms, 130u) << "the main file and its _b continuation";
  EXPECT_FALSE(s.sound->FindSound("none"));
  EXPECT_TRUE(s.sound->IsPlaying("pair", pair->handle));
  // IsPlaying also checks that the handle is the one the id holds now, so an old handle reports
  // false.
  EXPECT_FALSE(s.sound->IsPlaying("pair", pair->handle + 100));

  // Auto mode waits for listed ids that play once, not for looping ones.
  s.sound->sync_ids = {"loop"};
  EXPECT_FALSE(s.sound->IsSyncSoundPlaying());
  s.sound->sync_ids = {"loop", "pair"};
  EXPECT_TRUE(s.sound->IsSyncSoundPlaying());

  // Gives the music a known gain and pan for the query without an id.
  s.Tag("splay", {{"file", kTone}, {"gain", "900"}, {"pan", "100"}});
  // With an id the query writes <name>.playing/gain/pan; an unknown id gives playing 0 and an
  // empty gain. Without an id it reports the music, plus a size and one indexed entry for each
  // effect id.
  s.Tag("var", {{"name", "one"}, {"system", "get_sound_info"}, {"id", "loop"}});
  s.Tag("var", {{"name", "none"}, {"system", "get_sound_info"}, {"id", "nothing"}});
  s.Tag("var", {{"name", "all"}, {"system", "get_sound_info"}});
  // all.1.gain is 1000 because the pair's seplay set no gain.
  const std::map<std::string, std::string> expected = {
      {"one.playing", "1"},  {"one.gain", "250"},  {"one.pan", "0"},       {"none.playing", "0"},  {"none.gain", ""},
      {"all.playing", "1"},  {"all.gain", "900"},  {"all.pan", "100"},     {"all.size", "2"},      {"all.0.id", "loop"},
      {"all.0.gain", "250"}, {"all.1.id", "pair"}, {"all.1.playing", "1"}, {"all.1.gain", "1000"}, {"all.1.pan", "0"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(s.h->Var(name), value) << name;

  // The pair ends after 130 ms (a static buffer): its wait ends and the frame step drops the id.
  for (int i = 0; i < 10; ++i) s.h->Frame(17);
  EXPECT_FALSE(s.sound->IsPlaying("pair", pair->handle));
  EXPECT_EQ(s.records().se_handles.count("pair"), 0u);
  EXPECT_FALSE(s.sound->IsSyncSoundPlaying());
}

TEST(SoundTags, ResetClearsHandlesAndRecords) {
  CSoundHarness s;
  s.Tag("splay", {{"file", kTone}});
  s.Tag("seplay", {{"id", "a"}, {"file", kTone}, {"loop", "1"}});
  s.sound->sync_ids = {"a"};
  // The reset also empties sync_ids, the id table, both records and the managers.
  s.engine().Reset(true);
  EXPECT_TRUE(s.sound->sync_ids.empty());
  EXPECT_EQ(s.sound->bgm_handle, 0);
  EXPECT_TRUE(s.records().se_handles.empty());
  EXPECT_TRUE(s.restore().se_tags.empty());
  EXPECT_FALSE(s.restore().bgm_active);
  EXPECT_EQ(s.sound->bgm().size() + s.sound->se().size(), 0u);
}

// setonsoundfinish: the handler runs when the sound ends by itself, from the frame step.
TEST(SoundTags, SoundFinishHandlersRunWhenTheSoundEnds) {
  // Here setonsoundfinish comes before seplay. The handler does not fire even after 30 frames (510
  // ms), well past the 0.25 s tone.
  CSoundHarness s(
      "[setonsoundfinish id=a label=done]\n"
      "[seplay id=a file=" +
      kTone +
      " buffer=-1]\n"
      "[seplay id=b file=" +
      kTone +
      " buffer=-1]\n"
      "[setonsoundfinish id=b label=never]\n"
      "[delonsoundfinish id=b]\n"
      "[setonsoundfinish id=nothing label=never]\n"
      "[wait time=5000]\n"
      "*done\n[var name=t.done data=a]\n[stop]\n"
      "*never\n[var name=t.done data=wrong]\n[stop]\n");
  // The first frame ran the script up to the wait: set before seplay, no sound had the id "a".
  EXPECT_EQ(s.engine().GetState(), kStateTimedWait);
  for (int i = 0; i < 30; ++i) s.h->Frame(17);
  EXPECT_EQ(s.h->Var("t.done"), "") << "the handler was set before the sound existed";

  // The same script with the handler set after seplay. b's handler is deleted, so only a's label
  // can run.
  CSoundHarness t("[seplay id=a file=" + kTone +
                  " buffer=-1]\n"
                  "[setonsoundfinish id=a label=done]\n"
                  "[seplay id=b file=" +
                  kTone +
                  " buffer=-1]\n"
                  "[setonsoundfinish id=b label=never]\n"
                  "[delonsoundfinish id=b]\n"
                  "[wait time=5000]\n"
                  "*done\n[var name=t.done data=a]\n[stop]\n"
                  "*never\n[var name=t.done data=wrong]\n[stop]\n");
  // After 10 frames (170 ms) the 250 ms tone is still playing; after 20 frames (340 ms) it has
  // ended.
  for (int i = 0; i < 10; ++i) t.h->Frame(17);
  EXPECT_EQ(t.h->Var("t.done"), "") << "still playing";
  for (int i = 0; i < 10; ++i) t.h->Frame(17);
  EXPECT_EQ(t.h->Var("t.done"), "a");
  // The handler jumped out of the 5000 ms wait to *done, which ends in [stop].
  EXPECT_EQ(t.engine().GetState(), kStateStop);
}

// ---- full-window video ----

struct CVideoCase {
  const char* name;
  std::string skip;  // the tag's "skip" ("" = absent)
  int role;          // pressed in the frame after the tag; -1 none
  // Command skip is turned on before the second frame.
  bool skipping;
  // Whether the video wait is expected to end on that second frame.
  bool cut;
};

TEST(VideoTag, FullWindowWaitEndsAtTheEndOrWhenCutByItsSkipMode) {
  // Per the cases: mode 1 (the default) is cut by decide or by skipping, mode 2 only by cancel,
  // and mode 0 by neither.
  const CVideoCase cases[] = {
      {"mode 1 by default, decide", "", kRoleDecide, false, true},
      {"mode 1, skipping", "1", -1, true, true},
      {"mode 1, cancel does nothing", "1", kRoleMenuOpen, false, false},
      {"mode 2, cancel", "2", kRoleMenuOpen, false, true},
      {"mode 2, decide does nothing", "2", kRoleDecide, false, false},
      {"mode 2, skipping does nothing", "2", -1, true, false},
      {"mode 0, never", "0", kRoleDecide, true, false},
  };
  for (const CVideoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, so the state of one case does not reach the next; the backslash
    // path checks the path conversion.
    CEngineHarness h(
        {{"main.iet", std::string("[video file=movie\\intro.mp4") + (c.skip.empty() ? "" : " skip=" + c.skip) +
                          "]\n[var name=t.after data=1]\n[stop]\n"}});
    // Set on a shared instance, so the value outlasts each harness.
    CDynamicVariables::Instance().SetString("GameDataPath", "/game");
    h.engine->variables().SetInt("s.videovol", 500);
    h.Frame();
    ASSERT_EQ(h.State(), kStateVideo);
    ASSERT_EQ(h.sound->videos.size(), 1u);
    // The volume value the fake received under s.videovol 500; the path test below shows 0 under
    // s.videovol 1000.
    EXPECT_EQ(h.sound->videos[0].second, -602);
    if (c.role >= 0) h.input->next_roles.insert(c.role);
    if (c.skipping) h.engine->SetCommandSkip(true);
    h.Frame();
    EXPECT_EQ(h.State() != kStateVideo, c.cut);
    // s.clickskip is set to "1" only when the wait is cut.
    EXPECT_EQ(h.Var("s.clickskip"), c.cut ? "1" : "");
    h.engine->SetCommandSkip(false);
    // Simulates the end of the file in the fake, so the uncut cases end too.
    h.sound->video_playing = false;  // the end of the file
    h.Frame();
    // After the wait, the script goes on to set t.after and stop.
    EXPECT_EQ(h.State(), kStateStop);
    EXPECT_EQ(h.Var("t.after"), "1");
  }
}

TEST(VideoTag, FullWindowPathAndDebugSkip) {
  CEngineHarness h(Files{{"main.iet", "[stop]\n"}});
  CDynamicVariables::Instance().SetString("GameDataPath", "/no/such/game");
  h.Frame();
  h.engine->ExecuteTag(CScriptBlock("video", {{"file", "movie\\intro.mp4"}}, 1), false);
  ASSERT_EQ(h.sound->videos.size(), 1u);
  // The backslash becomes "/" and the path is joined to GameDataPath, whether or not that folder
  // exists.
  EXPECT_EQ(h.sound->videos[0].first, "/no/such/game/movie/intro.mp4");
  EXPECT_EQ(h.sound->videos[0].second, 0) << "s.videovol 1000";
  EXPECT_EQ(h.State(), kStateVideo);

  CEngineHarness d(Files{{"main.iet", "[stop]\n"}});
  d.Frame();
  // Under debug skip the video tag neither plays nor waits.
  d.engine->StartDebugSkip(1000);
  d.engine->ExecuteTag(CScriptBlock("video", {{"file", "intro.mp4"}}, 1), false);
  EXPECT_TRUE(d.sound->videos.empty()) << "nothing plays";
  EXPECT_EQ(d.State(), kStateStop) << "nothing waits";
}

// ---- video layers ----

TEST(VideoTag, LayerFormShowsTheVideoAndReportsItsEnd) {
  auto renderer = std::make_shared<CSoftwareRenderer>();
  // init reports failure with true, so false here means the renderer is ready.
  ASSERT_FALSE(renderer->init(64, 48));
  auto manager = std::make_shared<CSurfaceManager>(nullptr, renderer, 1 << 20);
  CEngineStage* stage = nullptr;
  const std::string mja = std::string(KAVELIN_GRAPHICS_FIXTURES) + "/mja_plain";  // 3 frames of 16x8 at 30 fps
  // The first bad video is a missing file and the second a sound file in a format the video layer
  // does not support. Each logs its own message and no layer "bad" is left.
  CEngineHarness h(Files{{"main.iet",
                          "[video id=bad file=no_such_video]\n"
                          "[video id=bad file=" +
                              std::string(KAVELIN_MEDIA_FIXTURES) +
                              "/loop_a.wav]\n"
                              "[video id=v file=" +
                              mja +
                              " delaymargin=100]\n"
                              "[setonvideofinish id=v label=done]\n[flip]\n"
                              "[wait time=5000]\n"
                              "*done\n[var name=t.done data=1]\n[stop]\n"}},
                   1, [&](SEngineServices& services) {
                     // Puts a real stage in place of the fake; AttachEngine can only run once the
                     // harness, and with it the engine, exists.
                     auto owned = std::make_unique<CEngineStage>(renderer, manager, nullptr, 64, 48, true);
                     stage = owned.get();
                     services.stage = std::move(owned);
                   });
  stage->AttachEngine(*h.engine);
  h.Frame();
  ASSERT_EQ(h.log->lines.size(), 2u);
  EXPECT_NE(h.log->lines[0].find("指定されたファイルは見つかりません。"), std::string::npos);
  EXPECT_NE(h.log->lines[1].find("指定されたファイルは非対応形式です。"), std::string::npos);
  EXPECT_FALSE(stage->stage().findLayer("bad"));
  const auto layer = std::dynamic_pointer_cast<CKavelinLayer>(stage->stage().findLayer("v"));
  ASSERT_TRUE(layer);
  ASSERT_TRUE(layer->video());
  EXPECT_TRUE(layer->video()->isPlaying());
  // The anchor sits at the centre of the 16x8 frames.
  EXPECT_EQ(layer->getAnchorX(), 8.0f);
  EXPECT_EQ(layer->getAnchorY(), 4.0f);
  const auto* tags = h.engine->layer_scene().FindTags("v");
  ASSERT_TRUE(tags);
  ASSERT_EQ(tags->size(), 1u);
  EXPECT_EQ((*tags)[0].GetName(), "video");
  // The finish handler is stored with the layer's event tags.
  EXPECT_EQ(h.engine->layer_scene().event_tags().at("v").count("setonvideofinish"), 1u);
  // Each frame is followed by a Draw. 12 frames make 204 ms, after which playback has ended; the 3
  // frames at 30 fps last about 100 ms.
  for (int i = 0; i < 12; ++i) {
    h.Frame(17);
    stage->Draw();
  }
  EXPECT_FALSE(layer->video()->isPlaying());
  // One more frame runs the finish handler, which jumps out of the wait to *done.
  h.Frame(17);
  EXPECT_EQ(h.Var("t.done"), "1");
}

}  // namespace
}  // namespace kavelin::test
