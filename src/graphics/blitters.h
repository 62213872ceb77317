// Integer blitters that combine a screen-aligned source (B, G, R, A bytes) with a target: one template
// over layer mode x source kind x full opacity x target format, so the inner loops carry no branches
// on those choices. The software renderer draws layers with them and pixel-editing tags reuse them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/blend_mode.h"
#include "graphics/surface.h"

namespace kavelin {

struct SBlitArgs {
  const std::uint8_t* src = nullptr;  // first source pixel of the rectangle
  std::size_t srcPitch = 0;
  std::uint8_t* dst = nullptr;  // first target pixel of the rectangle
  std::size_t dstPitch = 0;
  int width = 0;
  int height = 0;
  int alpha = 255;             // layer opacity 0..255
  std::uint32_t colorKey = 0;  // 0x00RRGGBB, colour-key mode only
};

using BlitFunction = void (*)(const SBlitArgs&);

namespace blit_detail {

inline int Min255(int v) { return v > 255 ? 255 : v; }

// One channel onto an opaque target. sa is the effective source alpha (unused for the full-opacity
// opaque source).
template <int Mode, bool Plain>
inline std::uint8_t OpaqueChannel(int s, int d, int sa) {
  if constexpr (Mode == kBlendNormal || Mode == kBlendColorKey) {
    return static_cast<std::uint8_t>(d + (((s - d) * sa) >> 8));
  } else if constexpr (Mode == kBlendAdd) {
    return static_cast<std::uint8_t>(Plain ? Min255(d + s) : Min255(d + ((s * sa) >> 8)));
  } else if constexpr (Mode == kBlendScreen) {
    if constexpr (Plain) return static_cast<std::uint8_t>(Min255(d + s - d * s / 256));
    const int s2 = (s * sa) >> 8;
    return static_cast<std::uint8_t>(Min255(d + s2 - ((d * s2) >> 8)));
  } else {  // multiply
    if constexpr (Plain) return static_cast<std::uint8_t>((s * d) >> 8);
    return static_cast<std::uint8_t>((d * (255 - (((255 - s) * sa) >> 8))) >> 8);
  }
}

// The mode's combination T of source and target colour (all 0..255).
template <int Mode>
inline int Combine(int s, int d) {
  if constexpr (Mode == kBlendAdd)
    return Min255(s + d);
  else if constexpr (Mode == kBlendScreen)
    return s + d - ((s * d) >> 8);
  else if constexpr (Mode == kBlendMultiply)
    return (s * d) >> 8;
  else
    return s;
}

// A pixel onto a target with alpha, opaque source at full opacity: out.a = 255.
template <int Mode>
inline void AlphaTargetPlain(const std::uint8_t* s, std::uint8_t* d) {
  const int da = d[3];
  for (int c = 0; c < 3; ++c) {
    int v;
    if constexpr (Mode == kBlendAdd) {
      v = ((da * Min255(s[c] + d[c])) >> 8) + ((s[c] * (255 - da)) >> 8);
    } else if constexpr (Mode == kBlendScreen) {
      const int dd = d[c] * da / 256;
      v = Min255(dd + ((s[c] * (255 - dd)) >> 8));
    } else if constexpr (Mode == kBlendMultiply) {
      v = (d[c] * da / 256 * s[c] / 256) + ((s[c] * (255 - da)) >> 8);
    } else {
      v = s[c];
    }
    d[c] = static_cast<std::uint8_t>(v);
  }
  d[3] = 255;
}

// A pixel onto a target with alpha in the general case: the three terms in integers, then one
// division by out.a in single precision.
template <int Mode>
inline void AlphaTargetBlend(const std::uint8_t* s, std::uint8_t* d, int sa) {
  const int da = d[3];
  const int outA = sa + ((da * (255 - sa)) >> 8);
  if (outA == 0) return;
  const float scale = static_cast<float>(outA) / 255.0f;
  for (int c = 0; c < 3; ++c) {
    const int dPremul = d[c] * da / 256;
    int sum;
    if constexpr (Mode == kBlendNormal || Mode == kBlendColorKey) {
      sum = ((dPremul * (255 - sa)) >> 8) + ((sa * s[c]) >> 8);
    } else {
      sum = ((((sa * da) >> 8) * Combine<Mode>(s[c], d[c])) >> 8) + ((((sa * (255 - da)) >> 8) * s[c]) >> 8) +
            ((dPremul * (255 - sa)) >> 8);
    }
    d[c] = static_cast<std::uint8_t>(std::min(255, static_cast<int>(static_cast<float>(sum) / scale)));
  }
  d[3] = static_cast<std::uint8_t>(outA);
}

// Alpha source at full opacity in normal mode onto a target with alpha: single precision throughout.
inline void AlphaTargetNormalFloat(const std::uint8_t* s, std::uint8_t* d) {
  const float sa = s[3];
  const float da = d[3];
  const float l = (255.0f - sa) / 255.0f;
  const float m = da * l + sa;
  if (m < 0.5f) return;
  const float inv = 255.0f / m;
  for (int c = 0; c < 3; ++c) {
    const float v = (sa / 255.0f * s[c] + da / 255.0f * l * d[c]) * inv;
    d[c] = static_cast<std::uint8_t>(std::min(255.0f, v));
  }
  d[3] = static_cast<std::uint8_t>(m);
}

inline std::uint32_t Rgb(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16;
}

}  // namespace blit_detail

// Kind: 1 = opaque source (byte 3 ignored), 2 = straight alpha in byte 3. Full: the layer alpha is
// 255. Target: kSurfaceFormatOpaque or kSurfaceFormatAlpha.
template <int Mode, int Kind, bool Full, int Target>
void TBlit(const SBlitArgs& args) {
  using namespace blit_detail;
  constexpr bool kKey = Mode == kBlendColorKey;
  // Colour key ignores the source's alpha; the layer alpha alone decides.
  constexpr bool kOpaqueSource = Kind == 1 || kKey;
  constexpr bool kPlain = kOpaqueSource && Full;
  const int a = args.alpha;
  const std::uint32_t key = args.colorKey & 0xFFFFFFu;
  for (int y = 0; y < args.height; ++y) {
    const std::uint8_t* s = args.src + static_cast<std::size_t>(y) * args.srcPitch;
    std::uint8_t* d = args.dst + static_cast<std::size_t>(y) * args.dstPitch;
    if constexpr (Target == kSurfaceFormatOpaque && kPlain && Mode == kBlendNormal) {
      std::memcpy(d, s, static_cast<std::size_t>(args.width) * 4);
      continue;
    }
    for (int x = 0; x < args.width; ++x, s += 4, d += 4) {
      if constexpr (kKey) {
        if (Rgb(s) == key) continue;
      }
      int sa;
      if constexpr (kOpaqueSource) {
        sa = Full ? 255 : a;
      } else {
        if (s[3] == 0 && Target == kSurfaceFormatOpaque) continue;
        sa = Full ? s[3] : (s[3] * a) >> 8;
      }
      if constexpr (Target == kSurfaceFormatOpaque) {
        if constexpr (kPlain && (Mode == kBlendNormal || kKey)) {
          std::memcpy(d, s, 4);
        } else {
          d[0] = OpaqueChannel<Mode, kPlain>(s[0], d[0], sa);
          d[1] = OpaqueChannel<Mode, kPlain>(s[1], d[1], sa);
          d[2] = OpaqueChannel<Mode, kPlain>(s[2], d[2], sa);
        }
      } else {
        if constexpr (kPlain) {
          AlphaTargetPlain<kKey ? kBlendNormal : Mode>(s, d);
        } else if constexpr (Mode == kBlendNormal && Full && Kind == 2) {
          AlphaTargetNormalFloat(s, d);
        } else {
          AlphaTargetBlend<Mode>(s, d, sa);
        }
      }
    }
  }
}

// The blitter for a target format, layer mode (0..4), source kind (1 or 2) and layer alpha; null
// when nothing is drawn (another target format or source kind, an unknown mode).
BlitFunction ChooseBlitter(int targetFormat, int mode, int kind, bool fullOpacity);

}  // namespace kavelin
