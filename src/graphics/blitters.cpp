// The blitter table: every instantiation of TBlit, indexed by target, mode, source kind and opacity.
#include "graphics/blitters.h"

namespace kavelin {
namespace {

// Picks one of four instantiations for a fixed target and mode: kind 1 is the opaque source, and
// every other kind is the straight-alpha source, though ChooseBlitter lets only 2 reach here. Each
// has a full-opacity and a partial-opacity form.
template <int Target, int Mode>
BlitFunction ForMode(int kind, bool full) {
  if (kind == 1) return full ? &TBlit<Mode, 1, true, Target> : &TBlit<Mode, 1, false, Target>;
  return full ? &TBlit<Mode, 2, true, Target> : &TBlit<Mode, 2, false, Target>;
}

// Turns the runtime mode into a template argument. An unknown mode returns null, which
// ChooseBlitter hands back unchanged.
template <int Target>
BlitFunction ForTarget(int mode, int kind, bool full) {
  switch (mode) {
    case kBlendNormal:
      return ForMode<Target, kBlendNormal>(kind, full);
    case kBlendAdd:
      return ForMode<Target, kBlendAdd>(kind, full);
    case kBlendMultiply:
      return ForMode<Target, kBlendMultiply>(kind, full);
    case kBlendColorKey:
      return ForMode<Target, kBlendColorKey>(kind, full);
    case kBlendScreen:
      return ForMode<Target, kBlendScreen>(kind, full);
    default:
      return nullptr;
  }
}

}  // namespace

// For example, (kSurfaceFormatAlpha, kBlendScreen, 2, false) yields TBlit<kBlendScreen, 2, false,
// kSurfaceFormatAlpha>, and a grey target yields null.
BlitFunction ChooseBlitter(int targetFormat, int mode, int kind, bool fullOpacity) {
  if (kind != 1 && kind != 2) return nullptr;  // single-channel sources are not drawn
  if (targetFormat == kSurfaceFormatOpaque) return ForTarget<kSurfaceFormatOpaque>(mode, kind, fullOpacity);
  if (targetFormat == kSurfaceFormatAlpha) return ForTarget<kSurfaceFormatAlpha>(mode, kind, fullOpacity);
  return nullptr;
}

}  // namespace kavelin
