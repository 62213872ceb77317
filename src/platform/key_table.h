// The engine's virtual-key codes (the classic PC key numbers) for the keys SDL reports.
#pragma once

#include <span>

namespace kavelin {

struct SVirtualKeyEntry {
  int scancode;  // SDL scan code: the key's position
  int virtual_key;
  const char* name;  // the key's conventional VK_ name; null for letters and digits, which have none
};

// Keys looked up by position: everything but letters and digits of the current layout. Letters and
// digits are also listed, by their US position, for layouts whose keys there give other characters.
std::span<const SVirtualKeyEntry> VirtualKeyTable();

// The keypad's digit and decimal keys while Num Lock is off: the cursor and editing keys.
std::span<const SVirtualKeyEntry> KeypadNavigationTable();

// Letters and digits by the layout's key code (so they follow the layout, as virtual keys do), the
// rest by scan code. 0 for keys the engine has no code for.
int VirtualKeyFor(int keycode, int scancode, bool num_lock = true);

}  // namespace kavelin
