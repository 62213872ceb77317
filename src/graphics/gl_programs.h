// The GPU renderer's 168 passes: one fragment program per combination of blend method, mask mode
// and the three colour effects, all made from one source template with #defines.
#pragma once

#include <string>

namespace kavelin {

inline constexpr int kGlPassCount = 168;

// Blend methods: 0, 2 and 3 draw through the blending unit (normal and add, screen, multiply);
// 4 to 7 read the target themselves (normal, add, screen, multiply onto targets with alpha).
inline constexpr int kGlBlendMethods[] = {0, 2, 3, 4, 5, 6, 7};

struct SGlPass {
  int blend = 0;  // B: 0, 2, 3, 4, 5, 6 or 7
  int mask = 0;   // M: 0 none, 1 plain mask, 2 transition rule
  bool negative = false, grayscale = false, multiply = false;
};

// N = base(B) + 8 M + 4 X + 2 Y + Z, base = 0, 24, 48, 72, 96, 120, 144 for B = 0, 2, 3, 4..7.
int GlPassIndex(const SGlPass& pass);
SGlPass GlPassFromIndex(int index);
// "blend_B_mask_M_nega_X_gray_Y_multiply_Z".
std::string GlPassName(int index);

// The vertex program every pass shares: positions in target pixels, one texture coordinate set.
const char* GlVertexSource();
// The fragment program of pass index.
std::string GlFragmentSource(int index);

// Texture units the programs sample: passes with B 0-3 read the image on 0 and the mask on 1;
// B 4-7 read the target's copy on 0, the image on 1 and the mask on 2.
struct SGlUnits {
  int back = -1, fore = 0, mask = 1;
};
SGlUnits GlPassUnits(int blend);

}  // namespace kavelin
