// Sound objects and their volumes: effective volume = master × every gain slot / 1000, in slot order.
#include "media/sound_manager.h"

#include <cmath>
#include <set>
#include <vector>

namespace kavelin {
namespace {

// Every live manager: a create anywhere sweeps the stopped sounds of all of them.
std::set<CSoundManager*>& LiveManagers() {
  static std::set<CSoundManager*> managers;
  return managers;
}

}  // namespace

// Cancels every change still registered under this object's keys, through the owning manager's
// fades, before closing the player; the manager and its fades must therefore still exist when the
// last reference to an object goes.
CSoundManager::CSoundObject::~CSoundObject() {
  for (const auto& [key, id] : changes_) manager_.fades_.cancel(id);
  player_->close();
}

CSoundManager::CSoundManager(std::shared_ptr<ISoundPlayerFactory> players, std::shared_ptr<CSoundLoaders> loaders,
                             ISoundFades& fades)
    : players_(std::move(players)), loaders_(std::move(loaders)), fades_(fades) {
  // Registered for the manager's whole life, so any manager's create also sweeps this one's
  // stopped sounds.
  LiveManagers().insert(this);
}

CSoundManager::~CSoundManager() {
  // Leaves the live set before clearing, so no Sweep started during the clear visits this manager;
  // clearing runs each object's destructor, which cancels its fades.
  LiveManagers().erase(this);
  objects_.clear();
}

std::shared_ptr<CSoundManager::CSoundObject> CSoundManager::Find(int handle) const {
  const auto found = objects_.find(handle);
  return found == objects_.end() ? nullptr : found->second;
}

// Erases, in every live manager, each object whose player reports state 0; this is how a sound
// stopped by a fade-out's completion finally goes.
void CSoundManager::Sweep() {
  for (CSoundManager* manager : LiveManagers()) {
    std::erase_if(manager->objects_, [](const auto& entry) { return entry.second->player()->state() == 0; });
  }
}

// Returns 0 on any failure. The handle is taken only after open succeeds, so a failed create uses
// up no handle: a first success gets 1, the next 2.
int CSoundManager::create(const std::string& file, int bufferMsec) {
  Sweep();
  ISoundPtr source;
  if (loaders_->loadByName(source, file)) return 0;
  ISoundPlayerPtr player = players_->create();
  if (!player) return 0;
  // Made before open so that, on failure, dropping it runs the destructor, which closes the
  // player.
  auto object = std::make_shared<CSoundObject>(*this, player);
  if (player->open(std::move(source), bufferMsec)) return 0;
  const int handle = next_handle_++;
  objects_[handle] = std::move(object);
  return handle;
}

// A key with no running change is ignored. The entry is erased so a later destructor does not
// cancel the same id again.
void CSoundManager::CancelChange(CSoundObject& object, int key) {
  const auto found = object.changes_.find(key);
  if (found == object.changes_.end()) return;
  fades_.cancel(found->second);
  object.changes_.erase(found);
}

void CSoundManager::StartChange(const std::shared_ptr<CSoundObject>& object, int key, int from, int to, int ms,
                                std::function<void(CSoundObject&, int)> setter,
                                std::function<void(CSoundObject&)> done) {
  // Only a weak reference reaches the fade runner: once the object is erased, later steps and the
  // completion do nothing.
  std::weak_ptr<CSoundObject> weak = object;
  auto apply = [weak, setter = std::move(setter)](int value) {
    if (auto live = weak.lock()) setter(*live, value);
  };
  std::function<void()> completion;
  if (done) {
    completion = [weak, done = std::move(done)] {
      if (auto live = weak.lock()) done(*live);
    };
  }
  // Every caller cancels the key first, so each key has at most one running change.
  object->changes_[key] =
      fades_.start(from, to, static_cast<std::uint32_t>(ms), std::move(apply), std::move(completion));
}

void CSoundManager::SetGainSlot(CSoundObject& object, int slot, int value) {
  object.gains_[slot] = value;
  ApplyVolume(object);
}

// Slots multiply in ascending key order (fade, tag, system). Example: master 800, fade slot 500,
// tag unset: 800 × 500 / 1000 = 400, then floor(400 + 0.5) = 400.
void CSoundManager::ApplyVolume(CSoundObject& object) {
  // A sound made while muted must stay silent too.
  if (muted_) {
    object.player_->setVolume(0);
    return;
  }
  float x = static_cast<float>(master_volume_);
  for (const auto& [slot, gain] : object.gains_) x = x * static_cast<float>(gain) / 1000.0f;
  object.player_->setVolume(static_cast<int>(std::floor(x + 0.5f)));
}

bool CSoundManager::play(int handle, int fadeMsec, bool loop) {
  const auto object = Find(handle);
  if (!object) return true;
  // A running fade-in or fade-out is replaced, so the two never fight over the envelope.
  CancelChange(*object, kFadeSlot);
  if (fadeMsec <= 0) {
    ApplyVolume(*object);
  } else {
    // With a fade the envelope starts at 0 and the player is silent before it starts; the fade
    // then raises it to 1000.
    object->gains_[kFadeSlot] = 0;
    ApplyVolume(*object);
    StartChange(
        object, kFadeSlot, 0, 1000, fadeMsec, [this](CSoundObject& o, int v) { SetGainSlot(o, kFadeSlot, v); },
        nullptr);
  }
  return object->player_->play(loop);
}

void CSoundManager::stop(int handle, int fadeMsec) {
  const auto object = Find(handle);
  if (!object) return;
  CancelChange(*object, kFadeSlot);
  if (fadeMsec <= 0) {
    // Without a fade the object is erased at once, and its destructor closes the player.
    objects_.erase(handle);
    return;
  }
  const auto envelope = object->gains_.find(kFadeSlot);
  // The fade-out starts from the envelope's current value, so stopping halfway through a fade-in
  // has no jump; an unset envelope counts as 1000.
  const int from = envelope == object->gains_.end() ? 1000 : envelope->second;
  StartChange(
      object, kFadeSlot, from, 0, fadeMsec, [this](CSoundObject& o, int v) { SetGainSlot(o, kFadeSlot, v); },
      [](CSoundObject& o) { o.player_->stop(); });
}

void CSoundManager::setGain(int handle, int slot, int gain, int fadeMsec) {
  const auto object = Find(handle);
  if (!object) return;
  CancelChange(*object, slot);
  if (fadeMsec <= 0) {
    SetGainSlot(*object, slot, gain);
    return;
  }
  // An unset slot counts as 1000, so the first fade on a slot starts from full gain.
  const auto current = object->gains_.find(slot);
  StartChange(
      object, slot, current == object->gains_.end() ? 1000 : current->second, gain, fadeMsec,
      [this, slot](CSoundObject& o, int v) { SetGainSlot(o, slot, v); }, nullptr);
}

void CSoundManager::setPan(int handle, int pan, int fadeMsec) {
  const auto object = Find(handle);
  if (!object) return;
  CancelChange(*object, kPanKey);
  if (fadeMsec <= 0) {
    object->player_->setPan(pan);
    return;
  }
  // The sweep starts from the player's current pan.
  StartChange(
      object, kPanKey, object->player_->pan(), pan, fadeMsec, [](CSoundObject& o, int v) { o.player_->setPan(v); },
      nullptr);
}

int CSoundManager::state(int handle) const {
  const auto object = Find(handle);
  return object ? object->player_->state() : 0;
}

int CSoundManager::gain(int handle) const { return gainSlot(handle, kTagSlot); }

int CSoundManager::gainSlot(int handle, int slot) const {
  const auto object = Find(handle);
  if (!object) return -1;
  const auto found = object->gains_.find(slot);
  return found == object->gains_.end() ? 1000 : found->second;
}

int CSoundManager::pan(int handle) const {
  const auto object = Find(handle);
  return object ? object->player_->pan() : 0;
}

std::uint32_t CSoundManager::length(int handle) const {
  const auto object = Find(handle);
  return object ? object->player_->lengthMs() : 0;
}

void CSoundManager::setMasterVolume(int volume) {
  // Repeating the same value changes nothing. While muted, the value is only stored; mute(false)
  // applies it.
  if (volume == master_volume_) return;
  master_volume_ = volume;
  if (muted_) return;
  for (const auto& [handle, object] : objects_) ApplyVolume(*object);
}

void CSoundManager::mute(bool on) {
  muted_ = on;
  // Muting sets every player silent; unmuting applies what changed meanwhile.
  for (const auto& [handle, object] : objects_) ApplyVolume(*object);
}

void CSoundManager::setFinishCallback(int handle, SoundCallback callback) {
  if (const auto object = Find(handle)) object->player_->setFinishCallback(std::move(callback));
}

void CSoundManager::clearFinishCallback(int handle) {
  if (const auto object = Find(handle)) object->player_->clearFinishCallback();
}

void CSoundManager::update() {
  // A finish callback may create sounds, whose sweep destroys objects of this map: visit a
  // snapshot that keeps every object (and the player inside its update) alive.
  std::vector<std::shared_ptr<CSoundObject>> snapshot;
  snapshot.reserve(objects_.size());
  // Copies of the shared pointers, taken before any callback can change the map.
  for (const auto& [handle, object] : objects_) snapshot.push_back(object);
  for (const auto& object : snapshot) object->player_->update();
}

}  // namespace kavelin
