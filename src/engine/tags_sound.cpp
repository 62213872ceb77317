// The sound and video tags: music on the BGM manager (one current handle, one fading out), sound
// effects and voices on the SE manager by id, and videos in a layer or over the whole window.
// Each sound tag also writes the record a load rebuilds the sound from, unless it runs as a replay.
#include "engine/tags_sound.h"

#include <algorithm>
#include <array>

#include "core/encoding.h"
#include "engine/engine_sound.h"
#include "engine/tag_table.h"
#include "engine/tags_layer.h"
#include "files/kavelin_pack_file.h"
#include "files/os_path.h"
#include "media/layer_video.h"
#include "media/sound_player.h"
#include "platform/clock.h"
#include "vars/dynamic_variables.h"

namespace kavelin {
namespace {
using namespace layer_tags;

constexpr char kSoundFileError[] = "指定されたファイルは見つからないか、非対応形式です。";
constexpr char kVideoMissing[] = "指定されたファイルは見つかりません。";
constexpr char kVideoUnsupported[] = "指定されたファイルは非対応形式です。";

CEngineSound* SoundOf(CKavelin& engine) { return engine.services().sound->GetSound(); }

// "loop" is off only for the exact text "0"; absent it takes the tag's default.
bool Loop(const CScriptBlock& tag, bool absent) {
  return tag.HasAttribute("loop") ? tag.GetAttribute("loop") != "0" : absent;
}

// The tag's own gain (slot 0) and pan, each only when present.
void ApplyGainAndPan(CSoundManager& manager, int handle, const CScriptBlock& tag) {
  if (tag.HasAttribute("gain")) manager.setGain(handle, CSoundManager::kTagSlot, IntAttribute(tag, "gain"), 0);
  if (tag.HasAttribute("pan")) manager.setPan(handle, IntAttribute(tag, "pan"), 0);
}

// ---- background music ----

// splay and sfadein (cross_fade false), sxfade (true).
void StartMusic(CKavelin& engine, CScriptBlock& tag, bool replay, bool cross_fade) {
  CEngineSound* sound = SoundOf(engine);
  if (!sound) return;
  CSaveRecord::SSound& restore = engine.save_record().sound();
  const bool loop = Loop(tag, true);
  if (!engine.IsDebugSkipping()) {
    CSoundManager& bgm = sound->bgm();
    const std::int32_t time = IntAttribute(tag, "time");
    const std::string& file = tag.GetAttribute("file");
    const std::int32_t buffer = IntAttribute(tag, "buffer");
    if (cross_fade) {
      bgm.stop(sound->fading_bgm_handle, 0);
      sound->fading_bgm_handle = sound->bgm_handle;
      sound->bgm_handle = bgm.create(file, buffer);
      // The old music fades out even when the new file fails.
      bgm.stop(sound->fading_bgm_handle, time);
    } else {
      bgm.stop(sound->bgm_handle, 0);
      bgm.stop(sound->fading_bgm_handle, 0);
      sound->bgm_handle = bgm.create(file, buffer);
      sound->fading_bgm_handle = 0;
    }
    if (sound->bgm_handle == 0) {
      TagError(engine, tag, kSoundFileError);
      // The old music has stopped: a later save must not bring it back.
      if (!cross_fade && !replay) {
        restore.bgm_active = false;
        restore.bgm_tag = CScriptBlock();
      }
      return;
    }
    ApplyGainAndPan(bgm, sound->bgm_handle, tag);
    bgm.play(sound->bgm_handle, time, loop);
  }
  if (replay) return;
  restore.bgm_active = loop;
  if (loop) restore.bgm_tag = tag;
}

// sfadeout and sstop: also under debug skip. The handle keeps its value.
void StopMusic(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CEngineSound* sound = SoundOf(engine);
  if (!sound) return;
  sound->bgm().stop(sound->bgm_handle, IntAttribute(tag, "time"));
  if (!replay) engine.save_record().sound().bgm_active = false;
}

void FadeMusic(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CEngineSound* sound = SoundOf(engine);
  if (!sound) return;
  sound->bgm().setGain(sound->bgm_handle, CSoundManager::kTagSlot, IntAttribute(tag, "gain"),
                       IntAttribute(tag, "time"));
  if (!replay) engine.save_record().sound().bgm_tag.SetAttribute("gain", tag.GetAttribute("gain"));
}

void PanMusic(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CEngineSound* sound = SoundOf(engine);
  if (!sound) return;
  sound->bgm().setPan(sound->bgm_handle, IntAttribute(tag, "pan"), IntAttribute(tag, "time"));
  if (!replay) engine.save_record().sound().bgm_tag.SetAttribute("pan", tag.GetAttribute("pan"));
}

// ---- sound effects and voices ----

// seplay and sefadein; voice runs it too.
void PlaySoundEffect(CKavelin& engine, const CScriptBlock& tag, bool replay) {
  CEngineSound* sound = SoundOf(engine);
  if (!sound) return;
  SSoundRecords& records = sound->records();
  const std::string& id = tag.GetAttribute("id");
  const bool loop = Loop(tag, false);
  if (!engine.IsDebugSkipping()) {
    CSoundManager& se = sound->se();
    if (const auto found = records.se_handles.find(id); found != records.se_handles.end()) se.stop(found->second, 0);
    // Skipping passes over a skippable sound entirely: it neither plays nor is recorded.
    if (IntAttribute(tag, "skippable") != 0 && engine.IsSkipping()) return;
    const int handle = se.create(tag.GetAttribute("file"), IntAttribute(tag, "buffer"));
    if (handle == 0) {
      TagError(engine, tag, kSoundFileError);
      // The id's earlier sound has stopped: a later save must not bring it back.
      if (!replay) engine.save_record().sound().se_tags.erase(id);
      return;
    }
    records.se_handles[id] = handle;
    ApplyGainAndPan(se, handle, tag);
    if (const CVariant* gain = engine.variables().Find("s.segain." + id)) {
      se.setGain(handle, CSoundManager::kSystemSlot, gain->ToInt(), 0);
    }
    se.play(handle, IntAttribute(tag, "time"), loop);
  }
  if (!replay) engine.save_record().sound().se_tags[id] = loop ? tag : CScriptBlock();
}

// sefadeout and sestop. The id stays in the handle table until the frame step sees the sound gone.
void StopSoundEffect(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CEngineSound* sound = SoundOf(engine);
  if (!sound) return;
  SSoundRecords& records = sound->records();
  const std::string& id = tag.GetAttribute("id");
  if (const auto found = records.se_handles.find(id); found != records.se_handles.end()) {
    sound->se().stop(found->second, IntAttribute(tag, "time"));
  }
  if (!replay) engine.save_record().sound().se_tags.erase(id);
}

// sefade (gain) and sepan (pan).
template <bool kPan>
void ChangeSoundEffect(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CEngineSound* sound = SoundOf(engine);
  if (!sound) return;
  SSoundRecords& records = sound->records();
  const std::string& id = tag.GetAttribute("id");
  const char* key = kPan ? "pan" : "gain";
  if (const auto found = records.se_handles.find(id); found != records.se_handles.end()) {
    if constexpr (kPan) {
      sound->se().setPan(found->second, IntAttribute(tag, key), IntAttribute(tag, "time"));
    } else {
      sound->se().setGain(found->second, CSoundManager::kTagSlot, IntAttribute(tag, key), IntAttribute(tag, "time"));
    }
  }
  if (!replay) engine.save_record().sound().se_tags[id].SetAttribute(key, tag.GetAttribute(key));
}

void VoiceTag(CKavelin& engine, CScriptBlock& tag, bool replay) {
  // A page rebuilt by a load shows its text; its voices stay silent.
  if (replay) return;
  PlaySoundEffect(engine, tag, false);
  engine.services().messages->AppendPageTag(tag);
}

// ---- video ----

// A layer video with the stage's frame clock it reads, so fixed-step runs show the same frames
// every time; the clock lives as long as the source.
struct SFrameClockedVideo {
  std::shared_ptr<CManualClock> clock;
  std::shared_ptr<IVideoLayer> video;
};

void VideoLayer(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  if (id.empty() || id == "!") {
    TagError(engine, tag, kLayerNotFound);
    return;
  }
  const SurfacePtr surface = stage->renderer() ? stage->renderer()->createSurface() : nullptr;
  auto source = std::make_shared<SFrameClockedVideo>();
  source->clock = stage->frameClock();
  const ELayerVideoOpen opened = surface ? OpenLayerVideo(CKavelinPackFileFactory(), tag.GetAttribute("file"), surface,
                                                          Loop(tag, false), *source->clock, source->video)
                                         : ELayerVideoOpen::kUnsupported;
  if (opened != ELayerVideoOpen::kOpened) {
    TagError(engine, tag, opened == ELayerVideoOpen::kNotFound ? kVideoMissing : kVideoUnsupported);
    return;
  }
  const std::shared_ptr<IVideoLayer> video(source, source->video.get());
  if (tag.HasAttribute("delaymargin")) video->setDelayMargin(IntAttribute(tag, "delaymargin"));
  DeleteLayer(engine, *stage, id);
  const CKavelinLayerPtr node = stage->createImageLayer(surface);
  node->setVideo(video);
  const CLayerPtr layer = node->displayedLayer();
  layer->setAnchorX(static_cast<float>(surface->getWidth()) / 2.0f);
  layer->setAnchorY(static_cast<float>(surface->getHeight()) / 2.0f);
  if (stage->setChild(id, node)) {
    TagError(engine, tag, kLayerNotFound);  // a layer on the way is no group
    return;
  }
  if (!replay) engine.layer_scene().StartTags(id, tag);
}

// The window player reads loose files only: the name below the game folder, its case resolved.
std::string FullWindowVideoPath(const std::string& name) {
  std::string relative;
  if (ToOsPath(name, GetPathEncoding(), relative)) relative = name;
  std::string folder = CDynamicVariables::Instance().GetString("GameDataPath");
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path = relative.empty() || relative[0] == '/' ? relative : folder + relative;
  std::string resolved;
  return ResolvePathCase(path, resolved) ? path : resolved;
}

void VideoTag(CKavelin& engine, CScriptBlock& tag, bool replay) {
  if (tag.HasAttribute("id")) {
    VideoLayer(engine, tag, replay);
    return;
  }
  if (engine.IsDebugSkipping()) return;
  // A file the player cannot show counts as a video that has ended: the wait ends next frame.
  engine.services().sound->StartVideo(FullWindowVideoPath(tag.GetAttribute("file")),
                                      VolumeToMillibels(engine.variables().GetInt("s.videovol")));
  engine.modes().video_skip = tag.HasAttribute("skip") ? IntAttribute(tag, "skip") : 1;
  engine.SetState(kStateVideo);
}

}  // namespace

void ReplayVoice(CKavelin& engine, const CScriptBlock& voice_tag) { PlaySoundEffect(engine, voice_tag, true); }

void GetSoundInfo(CKavelin& engine, CScriptBlock& tag, const std::string& name) {
  CEngineSound* sound = SoundOf(engine);
  CKavelinVariables& vars = engine.variables();
  auto put = [&vars](const std::string& prefix, CSoundManager& manager, int handle) {
    vars.SetInt(prefix + ".playing", manager.state(handle) != 0 ? 1 : 0);
    vars.SetInt(prefix + ".gain", manager.gain(handle));
    vars.SetInt(prefix + ".pan", manager.pan(handle));
  };
  if (tag.HasAttribute("id")) {
    const std::int32_t* handle = nullptr;
    if (sound) {
      const auto& handles = sound->records().se_handles;
      const auto found = handles.find(tag.GetAttribute("id"));
      if (found != handles.end()) handle = &found->second;
    }
    if (handle) {
      put(name, sound->se(), *handle);
    } else {
      vars.SetInt(name + ".playing", 0);
    }
    return;
  }
  if (!sound) return;
  put(name, sound->bgm(), sound->bgm_handle);
  const auto& handles = sound->records().se_handles;
  vars.SetInt(name + ".size", static_cast<std::int32_t>(handles.size()));
  std::size_t k = 0;
  for (const auto& [id, handle] : handles) {
    const std::string prefix = name + "." + std::to_string(k++);
    vars.SetString(prefix + ".id", id);
    put(prefix, sound->se(), handle);
  }
}

void RegisterSoundTags(CTagTable& table) {
  for (const char* name : {"splay", "sfadein"}) {
    table.Register(name,
                   [](CKavelin& engine, CScriptBlock& tag, bool replay) { StartMusic(engine, tag, replay, false); });
  }
  table.Register("sxfade",
                 [](CKavelin& engine, CScriptBlock& tag, bool replay) { StartMusic(engine, tag, replay, true); });
  table.Register("sfadeout", StopMusic);
  table.Register("sstop", StopMusic);
  table.Register("sfade", FadeMusic);
  table.Register("span", PanMusic);
  for (const char* name : {"seplay", "sefadein"}) {
    table.Register(name,
                   [](CKavelin& engine, CScriptBlock& tag, bool replay) { PlaySoundEffect(engine, tag, replay); });
  }
  table.Register("sefadeout", StopSoundEffect);
  table.Register("sestop", StopSoundEffect);
  table.Register("sefade", ChangeSoundEffect<false>);
  table.Register("sepan", ChangeSoundEffect<true>);
  table.Register("voice", VoiceTag);
  table.Register("/voice", [](CKavelin& engine, CScriptBlock& tag, bool replay) {
    if (!replay) engine.services().messages->AppendPageTag(tag);
  });
  table.Register("video", VideoTag);
}

}  // namespace kavelin
