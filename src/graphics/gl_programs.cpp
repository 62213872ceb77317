// The pass template. Colour values are straight (not premultiplied) throughout, as in the images.
#include "graphics/gl_programs.h"

#include <string>

namespace kavelin {
namespace {

// Each blend method owns a block of 24 passes, which is 3 mask modes times 8 combinations of the
// three effect bits. Blend 0 starts at 0 and blends 2..7 start at (blend - 1) * 24, so blend 2
// gives 24 and blend 7 gives 144.
int BlendBase(int blend) { return blend == 0 ? 0 : (blend - 1) * 24; }

// GlFragmentSource puts the #defines in front, so the preprocessor keeps one mask branch and one
// blend branch. With vague 16 and step 128, rule values up to 112 are shown, values from 144 on
// are hidden, and u = 128 gives floor(16 * 8) = 128, so 128/255. Blend 2 outputs premultiplied
// colour for ONE_MINUS_DST_COLOR, ONE. Blend 3 lifts the colour toward white by 1 - alpha for
// ZERO, SRC_COLOR. Blends 4-7 fetch the target's copy at the fragment's own pixel.
const char kFragmentTemplate[] = R"(
precision highp float;
uniform sampler2D textureFore;
uniform sampler2D textureMask;
uniform sampler2D textureBack;
uniform float alpha;
uniform vec3 colorMultiply;
uniform float maskTransitionVague;
uniform float maskTransitionStep;
in vec2 uv;
out vec4 fragColor;

void main() {
  vec4 f = texture(textureFore, uv);
#if MASK == 1
  f.a *= texture(textureMask, uv).a;
#elif MASK == 2
  // The rule value against the step: fully shown up to step - vague, hidden from step + vague on, a
  // ramp of 256 / (2 vague) per rule unit between. Vague 0 is a hard edge (no division).
  float u = floor(texture(textureMask, uv).a * 255.0 + 0.5);
  float vague = floor(maskTransitionVague * 255.0 + 0.5);
  float stepValue = floor(maskTransitionStep * 255.0 + 0.5);
  float shown;
  if (u <= stepValue - vague) {
    shown = 1.0;
  } else if (u >= stepValue + vague) {
    shown = 0.0;
  } else {
    shown = min(floor((stepValue + vague - u) * (256.0 / (2.0 * vague))), 255.0) / 255.0;
  }
  f.a *= shown;
#endif
  f.a *= alpha;
#if NEGATIVE
  f.rgb = 1.0 - f.rgb;
#endif
#if GRAY
  float g = dot(f.rgb, vec3(0.298912, 0.586611, 0.114478));
  f.rgb = vec3(g);
#endif
#if MULTIPLY
  f.rgb *= colorMultiply;
#endif
#if BLEND == 0
  fragColor = f;
#elif BLEND == 2
  fragColor = vec4(f.rgb * f.a, 0.0);
#elif BLEND == 3
  fragColor = vec4(f.rgb + (1.0 - f.rgb) * (1.0 - f.a), 1.0);
#else
  vec4 b = texelFetch(textureBack, ivec2(gl_FragCoord.xy), 0);
  float outA = b.a * (1.0 - f.a) + f.a;
  // Nothing over nothing stays as it was (0 / 0 otherwise).
  if (outA <= 0.0) {
    fragColor = b;
    return;
  }
#if BLEND == 4
  vec3 c = b.rgb * b.a * (1.0 - f.a) + f.rgb * f.a;
#else
#if BLEND == 5
  vec3 t = min(b.rgb + f.rgb, 1.0);
#elif BLEND == 6
  vec3 t = 1.0 - (1.0 - b.rgb) * (1.0 - f.rgb);
#else
  vec3 t = b.rgb * f.rgb;
#endif
  vec3 c = t * b.a * f.a + b.rgb * b.a * (1.0 - f.a) + f.rgb * f.a * (1.0 - b.a);
#endif
  fragColor = vec4(c / outA, outA);
#endif
}
)";

}  // namespace

// Example: blend 5, mask 2, negative and multiply on, grayscale off gives 96 + 16 + 4 + 0 + 1 =
// 117.
int GlPassIndex(const SGlPass& pass) {
  return BlendBase(pass.blend) + 8 * pass.mask + 4 * (pass.negative ? 1 : 0) + 2 * (pass.grayscale ? 1 : 0) +
         (pass.multiply ? 1 : 0);
}

// Inverts GlPassIndex. For 117, group 4 gives blend 5, and rest 21 gives mask 2 with bits 4 and 1
// set, so negative and multiply are on. Group 0 maps to blend 0 and group g to g + 1, skipping
// blend 1.
SGlPass GlPassFromIndex(int index) {
  SGlPass pass;
  const int group = index / 24;
  pass.blend = group == 0 ? 0 : group + 1;
  const int rest = index % 24;
  pass.mask = rest / 8;
  pass.negative = (rest & 4) != 0;
  pass.grayscale = (rest & 2) != 0;
  pass.multiply = (rest & 1) != 0;
  return pass;
}

// Used in buildPrograms' error messages and in each fragment source's header comment, so a failing
// pass can be identified.
std::string GlPassName(int index) {
  const SGlPass p = GlPassFromIndex(index);
  return "blend_" + std::to_string(p.blend) + "_mask_" + std::to_string(p.mask) + "_nega_" +
         std::to_string(p.negative ? 1 : 0) + "_gray_" + std::to_string(p.grayscale ? 1 : 0) + "_multiply_" +
         std::to_string(p.multiply ? 1 : 0);
}

const char* GlVertexSource() {
  return R"(#version 330 core
precision highp float;
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
uniform vec2 targetSize;
out vec2 uv;
void main() {
  uv = texCoord;
  // Row 0 of every target is its top row and lies at y = 0 of its framebuffer.
  gl_Position = vec4(position / targetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";
}

// The #version line has to come first in GLSL, so it precedes the pass comment, the defines and
// then the template.
std::string GlFragmentSource(int index) {
  const SGlPass p = GlPassFromIndex(index);
  std::string source = "#version 330 core\n// pass " + std::to_string(index) + ": " + GlPassName(index) + "\n";
  source += "#define BLEND " + std::to_string(p.blend) + "\n";
  source += "#define MASK " + std::to_string(p.mask) + "\n";
  source += std::string("#define NEGATIVE ") + (p.negative ? "1" : "0") + "\n";
  source += std::string("#define GRAY ") + (p.grayscale ? "1" : "0") + "\n";
  source += std::string("#define MULTIPLY ") + (p.multiply ? "1" : "0") + "\n";
  source += kFragmentTemplate;
  return source;
}

// Passes that read the target bind its copy on unit 0 and shift the image and mask up by one.
// Other passes get back = -1, and buildPrograms then leaves textureBack unset.
SGlUnits GlPassUnits(int blend) {
  if (blend >= 4) return {0, 1, 2};
  return {-1, 0, 1};
}

}  // namespace kavelin
