// The tween registry: every live tween under an id, advanced once a frame with the frame's time.
// Script layers keep the ids of their tweens and reach the registry through ITweenRegistry: the
// ids are killed when the layer goes and finished by lytweendel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace kavelin {

class ITween;

class ITweenRegistry {
 public:
  virtual ~ITweenRegistry() = default;
  // Ends the tween without running its completion (the value stays where it is).
  virtual void stopTween(int id) = 0;
  // Jumps the tween to its final value and runs its completion.
  virtual void finishTween(int id) = 0;
};

class CTweenRegistry final : public ITweenRegistry {
 public:
  CTweenRegistry() = default;
  ~CTweenRegistry() override;
  CTweenRegistry(const CTweenRegistry&) = delete;
  CTweenRegistry& operator=(const CTweenRegistry&) = delete;

  // Takes the tween and returns its id (from 1; 0 for no tween). One registered while the
  // registry updates starts moving in the next frame.
  int registerTween(std::unique_ptr<ITween> tween);
  // Advances every tween in id order (so of two tweens on one property the newer wins) and
  // destroys the finished ones.
  void updateAll(std::uint32_t now);
  // Unknown and finished ids do nothing. Both may run from inside updateAll (a completion that
  // deletes a layer, a handler run by a completion): the tween is only ended then, and the walk
  // destroys it.
  void killById(int id);
  void finishById(int id);

  void stopTween(int id) override { killById(id); }
  void finishTween(int id) override { finishById(id); }

  // The tween with the id; null once the walk has destroyed it (an ended tween stays until then).
  ITween* find(int id) const;
  std::size_t size() const { return tweens_.size() + pending_.size(); }
  bool updating() const { return updating_; }

 private:
  using TweenMap = std::map<int, std::unique_ptr<ITween>>;
  int nextId();

  TweenMap tweens_;
  TweenMap pending_;  // registered during updateAll; joins tweens_ when it ends
  int lastId_ = 0;
  bool updating_ = false;
};

}  // namespace kavelin
