// Per-code input states, updated once a frame from the platform's window events: keys, mouse
// buttons, the wheel, the pointer, virtual presses and one-frame overrides.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "input/input_codes.h"
#include "platform/window_system.h"

namespace kavelin {

class CInput {
 public:
  // Override word bits: a code with a non-zero word answers every query from its bits until the
  // next Update.
  enum : unsigned {
    kOverridden = 1u << 0,
    kOverridePush = 1u << 1,
    kOverrideDown = 1u << 2,
    kOverrideDownEdge = 1u << 3,
    kOverrideUpEdge = 1u << 4,
    kOverrideDecide = 1u << 5,
  };

  CInput();
  ~CInput();
  CInput(const CInput&) = delete;
  CInput& operator=(const CInput&) = delete;

  // The process-wide input object: the first one constructed, until it is destroyed.
  static CInput* Current();

  // Feeds one platform event into the device tables: keys, buttons, pointer moves, the wheel, pad
  // codes, focus and the pointer entering or leaving. Other events are ignored.
  void HandleEvent(const SWindowEvent& event);
  // The platform's view of focus and pointer: every query is false while the window is not in
  // front; the mouse buttons are false while the pointer is outside the client area.
  void SetForeground(bool foreground) { foreground_ = foreground; }
  void SetMouseInside(bool inside) { mouse_inside_ = inside; }
  // The game pad's raw table (codes 256-319), written by the pad reader before Update.
  void SetPadCode(int code, bool down);

  // Advances every code by one frame; clock is the 32-bit millisecond clock (wrap-safe).
  void Update(std::uint32_t clock);
  // All states and press times 0, virtual presses and one-frame events dropped; keys the device still
  // holds are read again by the next Update.
  void Clear();

  bool IsPush(int code);
  bool IsDown(int code);
  bool IsDownEdge(int code);
  bool IsUpEdge(int code);
  bool IsDecide(int code);

  // Pointer in game coordinates ((client - offset) * scale); (-1, -1) when the window is not in
  // front.
  void MousePoint(float& x, float& y) const;
  void MouseClientPoint(int& x, int& y) const;
  // Borders included.
  bool IsMouseIn(float left, float top, float right, float bottom) const;
  bool IsMouseInWindow() const { return foreground_ && mouse_inside_; }
  void SetMouseScale(float scale) { mouse_scale_ = scale; }
  void SetMouseOffset(float x, float y) {
    mouse_offset_x_ = x;
    mouse_offset_y_ = y;
  }
  // Client pixel for a game point, for moving the cursor.
  void GameToClient(float x, float y, int& client_x, int& client_y) const;

  // Virtual presses (codes 0-255 except the wheel's): down queues pressed then held and marks the
  // code held, unless it is held already; up queues released then up when the code is virtually
  // held. Each queued state is taken by one Update.
  void SetVirtualKey(int code, bool down);
  void TapVirtualKey(int code);
  bool IsVirtuallyHeld(int code) const;

  // One-frame answer for a code, cleared by the next Update.
  void OverrideKey(int code, unsigned word);

  int State(int code) const { return IsInputCode(code) ? codes_[code].state : kStateUp; }
  std::uint32_t repeat_delay = 500;

 private:
  struct SCode {
    int state = kStateUp;
    std::uint32_t press_time = 0;
    bool device_down = false;    // current device state from events
    bool pressed_since = false;  // went down since the last Update (a tap is latched)
    bool virtually_held = false;
    std::deque<int> pending;  // virtual states, one per Update
    unsigned override_word = 0;
  };

  bool Gate(int code) const;
  static constexpr unsigned StateBit(int state) { return 1u << state; }
  // True when the code's state is one of states (StateBit flags); an overridden code answers from
  // override_bit instead. With consume_wheel, a true answer on a wheel code resets it, so one notch
  // answers once.
  bool Query(int code, unsigned override_bit, unsigned states, bool consume_wheel);
  void Step(SCode& c, bool down, std::uint32_t clock);
  void SetButton(int code, bool down);

  std::array<SCode, kInputCodeCount> codes_;
  bool wheel_up_pending_ = false;
  bool wheel_down_pending_ = false;
  bool foreground_ = true;
  bool mouse_inside_ = true;
  int client_x_ = 0;
  int client_y_ = 0;
  float mouse_scale_ = 1.0f;
  float mouse_offset_x_ = 0.0f;
  float mouse_offset_y_ = 0.0f;
};

}  // namespace kavelin
