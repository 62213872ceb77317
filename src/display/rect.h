// Points and rectangles of the display tree, in float (placement, clip, drag area) or int (screen).
#pragma once

namespace kavelin {

template <typename T>
struct TPoint {
  T x{};
  T y{};
  bool operator==(const TPoint&) const = default;
};

// left, top, width, height; right and bottom are inclusive (left + width - 1).
template <typename T>
struct TRect {
  T left{};
  T top{};
  T width{};
  T height{};

  T right() const { return left + width - 1; }
  T bottom() const { return top + height - 1; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool isZero() const { return left == 0 && top == 0 && width == 0 && height == 0; }
  bool operator==(const TRect&) const = default;
};

using TPointF = TPoint<float>;
using TRectF = TRect<float>;
using TRectI = TRect<int>;

}  // namespace kavelin
