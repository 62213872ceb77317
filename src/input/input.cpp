// Per-code input states fed by the platform's window events.
#include "input/input.h"

#include <cmath>
#include <iterator>

namespace kavelin {

namespace {
CInput* g_current = nullptr;

// The codes keys and virtual presses may set: only the wheel sets 136 and 137, and Update never
// drains a queue on them.
bool IsKeyCode(int code) {
  return code >= 0 && code < kKeyboardCodeCount && code != kCodeWheelUp && code != kCodeWheelDown;
}
}  // namespace

CInput::CInput() {
  if (!g_current) g_current = this;
}

CInput::~CInput() {
  if (g_current == this) g_current = nullptr;
}

CInput* CInput::Current() { return g_current; }

void CInput::SetButton(int code, bool down) {
  SCode& c = codes_[code];
  if (down) c.pressed_since = true;
  c.device_down = down;
}

void CInput::HandleEvent(const SWindowEvent& event) {
  switch (event.type) {
    case EWindowEvent::kKeyDown:
    case EWindowEvent::kKeyUp:
      if (IsKeyCode(event.key)) SetButton(event.key, event.type == EWindowEvent::kKeyDown);
      break;
    case EWindowEvent::kMouseDown:
    case EWindowEvent::kMouseUp: {
      client_x_ = event.x;
      client_y_ = event.y;
      // Left, right, middle, then the two side buttons (virtual keys 5 and 6).
      static constexpr int kButtonCodes[] = {kCodeLeftButton, kCodeRightButton, kCodeMiddleButton, kCodeSideButton1,
                                             kCodeSideButton2};
      if (event.button >= 0 && event.button < static_cast<int>(std::size(kButtonCodes)))
        SetButton(kButtonCodes[event.button], event.type == EWindowEvent::kMouseDown);
      break;
    }
    case EWindowEvent::kMouseMove:
      client_x_ = event.x;
      client_y_ = event.y;
      break;
    case EWindowEvent::kPadDown:
    case EWindowEvent::kPadUp:
      SetPadCode(event.key, event.type == EWindowEvent::kPadDown);
      break;
    case EWindowEvent::kFocusGained:
    case EWindowEvent::kFocusLost:
      foreground_ = event.type == EWindowEvent::kFocusGained;
      break;
    case EWindowEvent::kMouseEnter:
    case EWindowEvent::kMouseLeave:
      mouse_inside_ = event.type == EWindowEvent::kMouseEnter;
      break;
    case EWindowEvent::kWheel:
      // Only a single notch counts; larger or fractional deltas are ignored.
      if (event.delta == 120) wheel_up_pending_ = true;
      if (event.delta == -120) wheel_down_pending_ = true;
      break;
    default:
      break;
  }
}

void CInput::SetPadCode(int code, bool down) {
  if (code >= kCodePadButton0 && code < kInputCodeCount) SetButton(code, down);
}

void CInput::Step(SCode& c, bool down, std::uint32_t clock) {
  if (down) {
    if (c.state == kStateUp || c.state == kStateReleased) {
      c.state = kStatePressed;
      c.press_time = clock;
    } else {
      // Unsigned difference: correct across the 32-bit clock's wrap.
      c.state = (clock - c.press_time > repeat_delay) ? kStateRepeating : kStateHeld;
    }
  } else {
    c.state = (c.state == kStateUp || c.state == kStateReleased) ? kStateUp : kStateReleased;
  }
}

void CInput::Update(std::uint32_t clock) {
  for (int code = 0; code < kInputCodeCount; ++code) {
    SCode& c = codes_[code];
    c.override_word = 0;
    if (code == kCodeWheelUp || code == kCodeWheelDown) continue;
    if (code < kKeyboardCodeCount && (!c.pending.empty() || c.virtually_held)) {
      if (!c.pending.empty()) {
        c.state = c.pending.front();
        c.pending.pop_front();
        if (c.state == kStatePressed) c.press_time = clock;
      }
      c.pressed_since = false;
      continue;
    }
    // A press and release between two updates still gives pressed, then released.
    Step(c, c.device_down || c.pressed_since, clock);
    c.pressed_since = false;
  }
  // A wheel notch answers in exactly the frame after it arrived, whether or not a query reset it,
  // so a role asked with IsDecide cannot fire again in later frames.
  codes_[kCodeWheelUp].state = wheel_up_pending_ ? kStatePressed : kStateUp;
  codes_[kCodeWheelDown].state = wheel_down_pending_ ? kStatePressed : kStateUp;
  if (wheel_up_pending_) codes_[kCodeWheelUp].press_time = clock;
  if (wheel_down_pending_) codes_[kCodeWheelDown].press_time = clock;
  wheel_up_pending_ = wheel_down_pending_ = false;
}

void CInput::Clear() {
  // The device mirror stays: a key still held is read again by the next Update, as a new press.
  for (SCode& c : codes_) {
    const bool device_down = c.device_down;
    c = SCode();
    c.device_down = device_down;
  }
  wheel_up_pending_ = wheel_down_pending_ = false;
}

bool CInput::Gate(int code) const {
  if (!foreground_) return false;
  if ((code == kCodeLeftButton || code == kCodeRightButton) && !mouse_inside_) return false;
  return true;
}

bool CInput::Query(int code, unsigned override_bit, unsigned states, bool consume_wheel) {
  if (!IsInputCode(code)) return false;
  SCode& c = codes_[code];
  if (c.override_word) return (c.override_word & override_bit) != 0;
  if (!Gate(code)) return false;
  const bool result = ((states >> c.state) & 1u) != 0;
  if (result && consume_wheel && (code == kCodeWheelUp || code == kCodeWheelDown)) c.state = kStateUp;
  return result;
}

bool CInput::IsPush(int code) {
  return Query(code, kOverridePush, StateBit(kStatePressed) | StateBit(kStateRepeating), true);
}

bool CInput::IsDown(int code) {
  return Query(code, kOverrideDown, StateBit(kStatePressed) | StateBit(kStateHeld) | StateBit(kStateRepeating), true);
}

bool CInput::IsDownEdge(int code) { return Query(code, kOverrideDownEdge, StateBit(kStatePressed), true); }

bool CInput::IsUpEdge(int code) { return Query(code, kOverrideUpEdge, StateBit(kStateReleased), false); }

bool CInput::IsDecide(int code) {
  // A virtual tap decides on its release, so a gesture that is also a hold is not taken early.
  // Roles ask the wheel through IsDecide several times a frame: it does not consume the notch.
  const bool virtual_states = IsInputCode(code) && !codes_[code].pending.empty();
  return Query(code, kOverrideDecide, StateBit(virtual_states ? kStateReleased : kStatePressed), false);
}

void CInput::MousePoint(float& x, float& y) const {
  if (!foreground_) {
    x = y = -1.0f;
    return;
  }
  x = (static_cast<float>(client_x_) - mouse_offset_x_) * mouse_scale_;
  y = (static_cast<float>(client_y_) - mouse_offset_y_) * mouse_scale_;
}

void CInput::MouseClientPoint(int& x, int& y) const {
  if (!foreground_) {
    x = y = -1;
    return;
  }
  x = client_x_;
  y = client_y_;
}

bool CInput::IsMouseIn(float left, float top, float right, float bottom) const {
  float x, y;
  MousePoint(x, y);
  return x >= left && x <= right && y >= top && y <= bottom;
}

void CInput::GameToClient(float x, float y, int& client_x, int& client_y) const {
  const float scale = mouse_scale_ != 0.0f ? mouse_scale_ : 1.0f;
  client_x = static_cast<int>(std::floor(x / scale + mouse_offset_x_));
  client_y = static_cast<int>(std::floor(y / scale + mouse_offset_y_));
}

void CInput::SetVirtualKey(int code, bool down) {
  if (!IsKeyCode(code)) return;
  SCode& c = codes_[code];
  // Decided by the held flag, not the current state: a down and an up before one update would
  // otherwise drop the release and leave the code held.
  if (down == c.virtually_held) return;
  // A code the device already holds down is not pressed a second time.
  if (down && c.pending.empty() && (c.state == kStatePressed || c.state == kStateHeld)) return;
  if (down) {
    c.pending.push_back(kStatePressed);
    c.pending.push_back(kStateHeld);
  } else {
    c.pending.push_back(kStateReleased);
    c.pending.push_back(kStateUp);
  }
  c.virtually_held = down;
}

void CInput::TapVirtualKey(int code) {
  if (!IsKeyCode(code)) return;
  SCode& c = codes_[code];
  c.pending.push_back(kStatePressed);
  c.pending.push_back(kStateReleased);
  c.pending.push_back(kStateUp);
}

bool CInput::IsVirtuallyHeld(int code) const {
  return code >= 0 && code < kKeyboardCodeCount && codes_[code].virtually_held;
}

void CInput::OverrideKey(int code, unsigned word) {
  if (IsInputCode(code)) codes_[code].override_word = word;
}

}  // namespace kavelin
