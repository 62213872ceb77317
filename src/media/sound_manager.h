// The sound manager: sound objects addressed by handles, each a player with gain slots, a master
// volume, mute, and fades and pan sweeps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "media/sound_fades.h"
#include "media/sound_loaders.h"
#include "media/sound_player.h"

namespace kavelin {

class CSoundManager {
 public:
  // Gain slots: the fade envelope, the tag's own gain, the per-id system gain.
  static constexpr int kFadeSlot = -1;
  static constexpr int kTagSlot = 0;
  static constexpr int kSystemSlot = 1;
  // Change keys besides the gain slots.
  static constexpr int kPanKey = -2;

  class CSoundObject {
   public:
    CSoundObject(CSoundManager& manager, ISoundPlayerPtr player) : manager_(manager), player_(std::move(player)) {}
    // Cancels the object's changes and closes its player.
    ~CSoundObject();
    const ISoundPlayerPtr& player() const { return player_; }

   private:
    friend class CSoundManager;
    CSoundManager& manager_;
    ISoundPlayerPtr player_;
    std::map<int, int> gains_;    // slot → 0..1000; a missing slot counts as 1000
    std::map<int, int> changes_;  // key → id of a running change
  };

  // The fades outlive the manager.
  CSoundManager(std::shared_ptr<ISoundPlayerFactory> players, std::shared_ptr<CSoundLoaders> loaders,
                ISoundFades& fades);
  ~CSoundManager();
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;

  // First drops every stopped sound of every live manager. A handle, 0 on failure.
  int create(const std::string& file, int bufferMsec);
  // true = failure (unknown handle or player failure).
  bool play(int handle, int fadeMsec, bool loop);
  // Without a fade the object goes at once; with one it fades out, stops, and goes at a later create.
  void stop(int handle, int fadeMsec);
  void setGain(int handle, int slot, int gain, int fadeMsec);
  void setPan(int handle, int pan, int fadeMsec);
  int state(int handle) const;
  // Slot 0; 1000 when unset; -1 for an unknown handle.
  int gain(int handle) const;
  // Any slot; 1000 when unset; -1 for an unknown handle.
  int gainSlot(int handle, int slot) const;
  int pan(int handle) const;
  // The sound's length in milliseconds; 0 for an unknown handle.
  std::uint32_t length(int handle) const;
  void setMasterVolume(int volume);
  void mute(bool on);
  void setFinishCallback(int handle, SoundCallback callback);
  void clearFinishCallback(int handle);
  // Refills every player; finish callbacks run from here.
  void update();
  std::size_t size() const { return objects_.size(); }

 private:
  std::shared_ptr<CSoundObject> Find(int handle) const;
  void SetGainSlot(CSoundObject& object, int slot, int value);
  void ApplyVolume(CSoundObject& object);
  void CancelChange(CSoundObject& object, int key);
  // Starts a change under `key` whose setter reaches the object only while it lives.
  void StartChange(const std::shared_ptr<CSoundObject>& object, int key, int from, int to, int ms,
                   std::function<void(CSoundObject&, int)> setter, std::function<void(CSoundObject&)> done);
  void Sweep();

  std::shared_ptr<ISoundPlayerFactory> players_;
  std::shared_ptr<CSoundLoaders> loaders_;
  ISoundFades& fades_;
  std::unordered_map<int, std::shared_ptr<CSoundObject>> objects_;
  int next_handle_ = 1;
  int master_volume_ = 1000;
  bool muted_ = false;
};

}  // namespace kavelin
