// The 31 easing curves of tweens (Penner's equations in the time, start, change, duration form)
// and the names scripts give them.
#pragma once

#include <string_view>

namespace kavelin {

enum : int {
  kEaseLinear = 0,
  kEaseInQuad,
  kEaseOutQuad,
  kEaseInOutQuad,
  kEaseInCubic,
  kEaseOutCubic,
  kEaseInOutCubic,
  kEaseInQuart,
  kEaseOutQuart,
  kEaseInOutQuart,
  kEaseInQuint,
  kEaseOutQuint,
  kEaseInOutQuint,
  kEaseInExpo,
  kEaseOutExpo,
  kEaseInOutExpo,
  kEaseInCirc,
  kEaseOutCirc,
  kEaseInOutCirc,
  kEaseInSine,
  kEaseOutSine,
  kEaseInOutSine,
  kEaseInBack,
  kEaseOutBack,
  kEaseInOutBack,
  kEaseInElastic,
  kEaseOutElastic,
  kEaseInOutElastic,
  kEaseInBounce,
  kEaseOutBounce,
  kEaseInOutBounce,
  kEaseCount,
};

// The value of curve `ease` at time t of a leg of duration d from b by the change c. amplitude
// (elastic amplitude, back overshoot) and period (elastic, in the unit of t) take the curve's
// default when 0. Codes outside 0..30 are linear; a duration of 0 gives the end value.
double Ease(int ease, double t, double b, double c, double d, double amplitude = 0, double period = 0);

// The curve a script names ("easeout_bounce"); 0 (linear) for any other text.
int EaseCode(std::string_view name);
// The script name of a curve; empty for 0 and codes outside the table.
std::string_view EaseName(int ease);

}  // namespace kavelin
