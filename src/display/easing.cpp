// The easing curves. The arithmetic is double precision, but the constants are the single-precision
// values games were tuned with (0.3 is 0.30000001192092896), so curves land on the same values.
#include "display/easing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kavelin {

namespace {

constexpr double F(float value) { return static_cast<double>(value); }

const double kPi = F(3.14159265358979f);
const double kTwoPi = F(6.28318530717959f);
const double kHalfPi = F(1.57079632679490f);
const double kBackDefault = F(1.70158f);
const double kBackInOutScale = F(1.525f);
const double kElasticPeriod = F(0.3f);
// The in-out default period is the widened 0.3 times 1.5, multiplied in double.
const double kElasticInOutPeriod = F(0.3f) * 1.5;
// Bounce arcs end at 1, 2 and 2.5 over 2.75 of the duration and centre on 1.5, 2.25 and 2.625 over
// 2.75.
const double kBounce1 = F(1.0f / 2.75f);
const double kBounce2 = F(2.0f / 2.75f);
const double kBounce25 = F(2.5f / 2.75f);
const double kBounce15 = F(1.5f / 2.75f);
const double kBounce225 = F(2.25f / 2.75f);
const double kBounce2625 = F(2.625f / 2.75f);

// Four parabolas of curvature 7.5625 (2.75 squared), each lifted closer to 1. At u = 1 the last
// arc gives 7.5625 * (0.125 / 2.75)^2 + 0.984375 = 0.015625 + 0.984375 = 1, so the curve ends on b
// + c.
double BounceOut(double t, double b, double c, double d) {
  const double u = t / d;
  if (u < kBounce1) return c * (7.5625 * u * u) + b;
  if (u < kBounce2) {
    const double v = u - kBounce15;
    return c * (7.5625 * v * v + 0.75) + b;
  }
  if (u < kBounce25) {
    const double v = u - kBounce225;
    return c * (7.5625 * v * v + 0.9375) + b;
  }
  const double v = u - kBounce2625;
  return c * (7.5625 * v * v + 0.984375) + b;
}

// The out curve run backwards and flipped: at t = 0 it gives c - BounceOut(d) + b, which is b.
double BounceIn(double t, double b, double c, double d) { return c - BounceOut(d - t, 0, c, d) + b; }

struct SElastic {
  double a, s, p;
};

// The amplitude is compared with the whole-number part of |c|: below it (or unset) the curve
// swings by c itself.
SElastic ElasticShape(double c, double amplitude, double period) {
  // By default the swing is c and the phase shift a quarter period. Example: c = 50 with amplitude
  // 30 keeps a = 50; amplitude 80 takes a = 80 and s = period / 2pi * asin(0.625).
  SElastic e{c, period / 4, period};
  if (amplitude > 0 && amplitude >= std::trunc(std::fabs(c))) {
    e.a = amplitude;
    // An amplitude between the whole and the exact magnitude of c would leave asin's domain.
    e.s = period / kTwoPi * std::asin(std::clamp(c / amplitude, -1.0, 1.0));
  }
  return e;
}

double Pow5(double u) { return u * u * u * u * u; }

}  // namespace

double Ease(int ease, double t, double b, double c, double d, double amplitude, double period) {
  // A zero duration gives the end value at once, which also keeps every t / d below from dividing
  // by zero.
  if (d == 0) return b + c;
  switch (ease) {
    // Linear, and any code without a case, such as negative codes or kEaseCount and above.
    default:
      return c / d * t + b;
    case kEaseInQuad: {
      const double u = t / d;
      return c * u * u + b;
    }
    case kEaseOutQuad: {
      const double u = t / d;
      return -c * u * (u - 2) + b;
    }
    case kEaseInOutQuad: {
      // In-out curves measure u in half-durations, 0..2, and switch halves at u = 1. Example at t
      // = d: u = 2, then 1, and -c/2 * (1 * (1 - 2) - 1) = c, giving b + c.
      double u = t / (d / 2);
      if (u < 1) return c / 2 * u * u + b;
      u -= 1;
      return -c / 2 * (u * (u - 2) - 1) + b;
    }
    case kEaseInCubic: {
      const double u = t / d;
      return c * u * u * u + b;
    }
    case kEaseOutCubic: {
      const double u = t / d - 1;
      return c * (u * u * u + 1) + b;
    }
    case kEaseInOutCubic: {
      double u = t / (d / 2);
      if (u < 1) return c / 2 * u * u * u + b;
      u -= 2;
      return c / 2 * (u * u * u + 2) + b;
    }
    case kEaseInQuart: {
      const double u = t / d;
      return c * u * u * u * u + b;
    }
    case kEaseOutQuart: {
      const double u = t / d - 1;
      return -c * (u * u * u * u - 1) + b;
    }
    case kEaseInOutQuart: {
      double u = t / (d / 2);
      if (u < 1) return c / 2 * u * u * u * u + b;
      u -= 2;
      return -c / 2 * (u * u * u * u - 2) + b;
    }
    case kEaseInQuint:
      return c * Pow5(t / d) + b;
    case kEaseOutQuint:
      return c * (Pow5(t / d - 1) + 1) + b;
    case kEaseInOutQuint: {
      const double u = t / (d / 2);
      if (u < 1) return c / 2 * Pow5(u) + b;
      return c / 2 * (Pow5(u - 2) + 2) + b;
    }
    case kEaseInExpo:
      // 2^(10(u - 1)) is 2^-10, about 0.001, at u = 0 rather than 0, so t = 0 returns b exactly;
      // the out and in-out forms guard their ends the same way.
      return t == 0 ? b : c * std::pow(2.0, 10 * (t / d - 1)) + b;
    case kEaseOutExpo:
      return t == d ? b + c : c * (1 - std::pow(2.0, -10 * t / d)) + b;
    case kEaseInOutExpo: {
      if (t == 0) return b;
      if (t == d) return b + c;
      const double u = t / (d / 2);
      if (u < 1) return c / 2 * std::pow(2.0, 10 * (u - 1)) + b;
      return c / 2 * (2 - std::pow(2.0, -10 * (u - 1))) + b;
    }
    case kEaseInCirc: {
      // For t outside 0..d, 1 - u * u is negative and sqrt gives NaN.
      const double u = t / d;
      return -c * (std::sqrt(1 - u * u) - 1) + b;
    }
    case kEaseOutCirc: {
      const double u = t / d - 1;
      return c * std::sqrt(1 - u * u) + b;
    }
    case kEaseInOutCirc: {
      double u = t / (d / 2);
      if (u < 1) return -c / 2 * (std::sqrt(1 - u * u) - 1) + b;
      u -= 2;
      return c / 2 * (std::sqrt(1 - u * u) + 1) + b;
    }
    case kEaseInSine:
      return -c * std::cos(t / d * kHalfPi) + c + b;
    case kEaseOutSine:
      return c * std::sin(t / d * kHalfPi) + b;
    case kEaseInOutSine:
      return -c / 2 * (std::cos(kPi * t / d) - 1) + b;
    case kEaseInBack: {
      // An amplitude of 0 takes the default overshoot 1.70158; any other value, negative included,
      // is used as given.
      const double s = amplitude != 0 ? amplitude : kBackDefault;
      const double u = t / d;
      return c * u * u * ((s + 1) * u - s) + b;
    }
    case kEaseOutBack: {
      const double s = amplitude != 0 ? amplitude : kBackDefault;
      const double u = t / d - 1;
      return c * (u * u * ((s + 1) * u + s) + 1) + b;
    }
    case kEaseInOutBack: {
      const double s = (amplitude != 0 ? amplitude : kBackDefault) * kBackInOutScale;
      double u = t / (d / 2);
      if (u < 1) return c / 2 * (u * u * ((s + 1) * u - s)) + b;
      u -= 2;
      return c / 2 * (u * u * ((s + 1) * u + s) + 2) + b;
    }
    case kEaseInElastic: {
      if (t == 0) return b;
      const double u = t / d;
      if (u == 1) return b + c;
      // The default period is 0.3 of the duration in the unit of t, because the sine's argument v
      // * d - s is measured in time.
      const SElastic e = ElasticShape(c, amplitude, period != 0 ? period : d * kElasticPeriod);
      const double v = u - 1;
      // v runs from -1 to 0, so 2^(10v) grows the swing from about 0.001 of a to a at the end.
      return -(e.a * std::pow(2.0, 10 * v) * std::sin((v * d - e.s) * kTwoPi / e.p)) + b;
    }
    case kEaseOutElastic: {
      // No end-point guard: at t = d the curve stands a hair beyond b + c, as games always saw it.
      const double u = t / d;
      const SElastic e = ElasticShape(c, amplitude, period != 0 ? period : d * kElasticPeriod);
      return e.a * std::pow(2.0, -10 * u) * std::sin((u * d - e.s) * kTwoPi / e.p) + c + b;
    }
    case kEaseInOutElastic: {
      if (t == 0) return b;
      const double u = t / (d / 2);
      if (u == 2) return b + c;
      // The default period is 0.45 of the duration; both halves share one sine wave, each scaled
      // by 0.5, with the swing largest at u = 1.
      const SElastic e = ElasticShape(c, amplitude, period != 0 ? period : d * kElasticInOutPeriod);
      const double v = u - 1;
      const double wave = std::sin((v * d - e.s) * kTwoPi / e.p);
      if (u < 1) return -0.5 * (e.a * std::pow(2.0, 10 * v) * wave) + b;
      return e.a * std::pow(2.0, -10 * v) * wave * 0.5 + c + b;
    }
    case kEaseInBounce:
      return BounceIn(t, b, c, d);
    case kEaseOutBounce:
      return BounceOut(t, b, c, d);
    case kEaseInOutBounce:
      // Each half is a full bounce at double speed scaled by 0.5; at t = d/2 the second branch
      // gives BounceOut(0) = 0, so the value is b + c/2.
      if (t < d / 2) return BounceIn(t * 2, 0, c, d) * 0.5 + b;
      return BounceOut(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b;
  }
}

namespace {
// Indexed by curve code, so the entries must stay in the enum's order.
constexpr std::array<std::string_view, kEaseCount> kEaseNames = {
    "",
    "easein_quad",
    "easeout_quad",
    "easeinout_quad",
    "easein_cubic",
    "easeout_cubic",
    "easeinout_cubic",
    "easein_quart",
    "easeout_quart",
    "easeinout_quart",
    "easein_quint",
    "easeout_quint",
    "easeinout_quint",
    "easein_expo",
    "easeout_expo",
    "easeinout_expo",
    "easein_circ",
    "easeout_circ",
    "easeinout_circ",
    "easein_sine",
    "easeout_sine",
    "easeinout_sine",
    "easein_back",
    "easeout_back",
    "easeinout_back",
    "easein_elastic",
    "easeout_elastic",
    "easeinout_elastic",
    "easein_bounce",
    "easeout_bounce",
    "easeinout_bounce",
};
}  // namespace

int EaseCode(std::string_view name) {
  if (name.empty()) return kEaseLinear;
  // The search starts at 1 because code 0 has no script name; an unmatched name falls back to
  // linear.
  for (int code = 1; code < kEaseCount; ++code)
    if (kEaseNames[code] == name) return code;
  return kEaseLinear;
}

std::string_view EaseName(int ease) {
  // Codes outside the table give an empty view instead of indexing past it.
  return ease > 0 && ease < kEaseCount ? kEaseNames[static_cast<std::size_t>(ease)] : std::string_view();
}

}  // namespace kavelin
