// The one table of input codes: virtual keys and mouse buttons, the wheel, touch gestures and the
// game pad all answer through codes 0-319.
#pragma once

namespace kavelin {

inline constexpr int kInputCodeCount = 320;
inline constexpr int kKeyboardCodeCount = 256;  // codes the keyboard, mouse and virtual presses use

inline constexpr int kCodeLeftButton = 1;
inline constexpr int kCodeRightButton = 2;
inline constexpr int kCodeMiddleButton = 4;
inline constexpr int kCodeSideButton1 = 5;
inline constexpr int kCodeSideButton2 = 6;
inline constexpr int kCodeEnter = 13;
inline constexpr int kCodeShift = 16;
inline constexpr int kCodeCtrl = 17;
inline constexpr int kCodeAlt = 18;
inline constexpr int kCodeEscape = 27;
inline constexpr int kCodeSpace = 32;
inline constexpr int kCodeUp = 38;
inline constexpr int kCodeDown = 40;
inline constexpr int kCodeA = 65;

inline constexpr int kCodeWheelUp = 136;
inline constexpr int kCodeWheelDown = 137;

// Touch gestures (injected by the touch layer).
inline constexpr int kCodeTouchTwoFingers = 139;
inline constexpr int kCodeTouchThreeFingers = 140;
inline constexpr int kCodeTouchLongPress = 143;
inline constexpr int kCodeFlickUp = 151;
inline constexpr int kCodeFlickRight = 152;
inline constexpr int kCodeFlickDown = 153;
inline constexpr int kCodeFlickLeft = 154;

// Game pad: buttons 0-31, axis directions (X low, Y low, X high, Y high, Z low, Z high, Rx low,
// Ry low, Rx high, Ry high, Rz low, Rz high, slider 0 low/high, slider 1 low/high), then four POV
// hats of four codes each (left, up, right, down).
inline constexpr int kCodePadButton0 = 256;
inline constexpr int kCodePadAxis0 = 288;
inline constexpr int kCodePadPov0 = 304;

// Per-code states.
inline constexpr int kStateUp = 0;
inline constexpr int kStatePressed = 1;    // first frame down
inline constexpr int kStateHeld = 2;
inline constexpr int kStateRepeating = 3;  // held longer than the repeat delay
inline constexpr int kStateReleased = 4;   // first frame up

inline constexpr bool IsInputCode(int code) { return code >= 0 && code < kInputCodeCount; }

}  // namespace kavelin
