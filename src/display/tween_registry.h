// The tween registry as script layers see it: the ids of tweens attached to a layer are stopped
// when it goes and finished by lytweendel.
#pragma once

namespace kavelin {

class ITweenRegistry {
 public:
  virtual ~ITweenRegistry() = default;
  // Removes the tween without running its completion.
  virtual void stopTween(int id) = 0;
  // Jumps the tween to its final value and runs its completion.
  virtual void finishTween(int id) = 0;
};

}  // namespace kavelin
