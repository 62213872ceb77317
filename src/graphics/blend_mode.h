// Layer blend modes, shared by the layer tree and the renderers.
#pragma once

namespace kavelin {

enum : int {
  kBlendNormal = 0,
  kBlendAdd = 1,
  kBlendMultiply = 2,
  kBlendColorKey = 3,
  kBlendScreen = 4,
};

}  // namespace kavelin
