// SDL key and scan codes to virtual-key codes.
#include <SDL.h>

#include "platform/key_table.h"

namespace kavelin {

namespace {

// Each entry pairs an SDL scan code with a virtual-key code and that code's name, null for letters
// and digits whose code is their own character. Several scan codes may share one code (the three
// Return keys, both halves of each modifier, INTERNATIONAL3 and BACKSLASH), but a scan code listed
// twice would keep only its last entry in SScanMap. The letter and digit rows are reached only
// when the key code is not a-z or 0-9.
constexpr SVirtualKeyEntry kTable[] = {
    // Letters and digits by position, for layouts that put other characters on those keys.
    {SDL_SCANCODE_A, 'A', nullptr},
    {SDL_SCANCODE_B, 'B', nullptr},
    {SDL_SCANCODE_C, 'C', nullptr},
    {SDL_SCANCODE_D, 'D', nullptr},
    {SDL_SCANCODE_E, 'E', nullptr},
    {SDL_SCANCODE_F, 'F', nullptr},
    {SDL_SCANCODE_G, 'G', nullptr},
    {SDL_SCANCODE_H, 'H', nullptr},
    {SDL_SCANCODE_I, 'I', nullptr},
    {SDL_SCANCODE_J, 'J', nullptr},
    {SDL_SCANCODE_K, 'K', nullptr},
    {SDL_SCANCODE_L, 'L', nullptr},
    {SDL_SCANCODE_M, 'M', nullptr},
    {SDL_SCANCODE_N, 'N', nullptr},
    {SDL_SCANCODE_O, 'O', nullptr},
    {SDL_SCANCODE_P, 'P', nullptr},
    {SDL_SCANCODE_Q, 'Q', nullptr},
    {SDL_SCANCODE_R, 'R', nullptr},
    {SDL_SCANCODE_S, 'S', nullptr},
    {SDL_SCANCODE_T, 'T', nullptr},
    {SDL_SCANCODE_U, 'U', nullptr},
    {SDL_SCANCODE_V, 'V', nullptr},
    {SDL_SCANCODE_W, 'W', nullptr},
    {SDL_SCANCODE_X, 'X', nullptr},
    {SDL_SCANCODE_Y, 'Y', nullptr},
    {SDL_SCANCODE_Z, 'Z', nullptr},
    {SDL_SCANCODE_1, '1', nullptr},
    {SDL_SCANCODE_2, '2', nullptr},
    {SDL_SCANCODE_3, '3', nullptr},
    {SDL_SCANCODE_4, '4', nullptr},
    {SDL_SCANCODE_5, '5', nullptr},
    {SDL_SCANCODE_6, '6', nullptr},
    {SDL_SCANCODE_7, '7', nullptr},
    {SDL_SCANCODE_8, '8', nullptr},
    {SDL_SCANCODE_9, '9', nullptr},
    {SDL_SCANCODE_0, '0', nullptr},
    // Editing and control keys.
    {SDL_SCANCODE_BACKSPACE, 0x08, "VK_BACK"},
    {SDL_SCANCODE_TAB, 0x09, "VK_TAB"},
    {SDL_SCANCODE_CLEAR, 0x0C, "VK_CLEAR"},
    {SDL_SCANCODE_RETURN, 0x0D, "VK_RETURN"},
    {SDL_SCANCODE_RETURN2, 0x0D, "VK_RETURN"},
    {SDL_SCANCODE_KP_ENTER, 0x0D, "VK_RETURN"},
    // Either side of a modifier is the one code the engine asks.
    {SDL_SCANCODE_LSHIFT, 0x10, "VK_SHIFT"},
    {SDL_SCANCODE_RSHIFT, 0x10, "VK_SHIFT"},
    {SDL_SCANCODE_LCTRL, 0x11, "VK_CONTROL"},
    {SDL_SCANCODE_RCTRL, 0x11, "VK_CONTROL"},
    {SDL_SCANCODE_LALT, 0x12, "VK_MENU"},
    {SDL_SCANCODE_RALT, 0x12, "VK_MENU"},
    {SDL_SCANCODE_PAUSE, 0x13, "VK_PAUSE"},
    {SDL_SCANCODE_CAPSLOCK, 0x14, "VK_CAPITAL"},
    {SDL_SCANCODE_LANG1, 0x15, "VK_HANGUL"},
    {SDL_SCANCODE_LANG2, 0x19, "VK_HANJA"},
    {SDL_SCANCODE_ESCAPE, 0x1B, "VK_ESCAPE"},
    // Japanese 106-key keyboard: henkan, muhenkan, the yen key and the ro key.
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C, "VK_CONVERT"},
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D, "VK_NONCONVERT"},
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC, "VK_OEM_5"},
    {SDL_SCANCODE_INTERNATIONAL1, 0xE2, "VK_OEM_102"},
    {SDL_SCANCODE_SPACE, 0x20, "VK_SPACE"},
    {SDL_SCANCODE_PAGEUP, 0x21, "VK_PRIOR"},
    {SDL_SCANCODE_PAGEDOWN, 0x22, "VK_NEXT"},
    {SDL_SCANCODE_END, 0x23, "VK_END"},
    {SDL_SCANCODE_HOME, 0x24, "VK_HOME"},
    {SDL_SCANCODE_LEFT, 0x25, "VK_LEFT"},
    {SDL_SCANCODE_UP, 0x26, "VK_UP"},
    {SDL_SCANCODE_RIGHT, 0x27, "VK_RIGHT"},
    {SDL_SCANCODE_DOWN, 0x28, "VK_DOWN"},
    {SDL_SCANCODE_SELECT, 0x29, "VK_SELECT"},
    {SDL_SCANCODE_EXECUTE, 0x2B, "VK_EXECUTE"},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, "VK_SNAPSHOT"},
    {SDL_SCANCODE_INSERT, 0x2D, "VK_INSERT"},
    {SDL_SCANCODE_DELETE, 0x2E, "VK_DELETE"},
    {SDL_SCANCODE_HELP, 0x2F, "VK_HELP"},
    {SDL_SCANCODE_LGUI, 0x5B, "VK_LWIN"},
    {SDL_SCANCODE_RGUI, 0x5C, "VK_RWIN"},
    {SDL_SCANCODE_APPLICATION, 0x5D, "VK_APPS"},
    {SDL_SCANCODE_SLEEP, 0x5F, "VK_SLEEP"},
    // Numeric keypad.
    {SDL_SCANCODE_KP_0, 0x60, "VK_NUMPAD0"},
    {SDL_SCANCODE_KP_1, 0x61, "VK_NUMPAD1"},
    {SDL_SCANCODE_KP_2, 0x62, "VK_NUMPAD2"},
    {SDL_SCANCODE_KP_3, 0x63, "VK_NUMPAD3"},
    {SDL_SCANCODE_KP_4, 0x64, "VK_NUMPAD4"},
    {SDL_SCANCODE_KP_5, 0x65, "VK_NUMPAD5"},
    {SDL_SCANCODE_KP_6, 0x66, "VK_NUMPAD6"},
    {SDL_SCANCODE_KP_7, 0x67, "VK_NUMPAD7"},
    {SDL_SCANCODE_KP_8, 0x68, "VK_NUMPAD8"},
    {SDL_SCANCODE_KP_9, 0x69, "VK_NUMPAD9"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, "VK_MULTIPLY"},
    {SDL_SCANCODE_KP_PLUS, 0x6B, "VK_ADD"},
    {SDL_SCANCODE_KP_COMMA, 0x6C, "VK_SEPARATOR"},
    {SDL_SCANCODE_KP_MINUS, 0x6D, "VK_SUBTRACT"},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, "VK_DECIMAL"},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, "VK_DIVIDE"},
    {SDL_SCANCODE_KP_EQUALS, 0x92, "VK_OEM_NEC_EQUAL"},
    // Function keys: SDL numbers F1-F12 and F13-F24 as two runs.
    {SDL_SCANCODE_F1, 0x70, "VK_F1"},
    {SDL_SCANCODE_F2, 0x71, "VK_F2"},
    {SDL_SCANCODE_F3, 0x72, "VK_F3"},
    {SDL_SCANCODE_F4, 0x73, "VK_F4"},
    {SDL_SCANCODE_F5, 0x74, "VK_F5"},
    {SDL_SCANCODE_F6, 0x75, "VK_F6"},
    {SDL_SCANCODE_F7, 0x76, "VK_F7"},
    {SDL_SCANCODE_F8, 0x77, "VK_F8"},
    {SDL_SCANCODE_F9, 0x78, "VK_F9"},
    {SDL_SCANCODE_F10, 0x79, "VK_F10"},
    {SDL_SCANCODE_F11, 0x7A, "VK_F11"},
    {SDL_SCANCODE_F12, 0x7B, "VK_F12"},
    {SDL_SCANCODE_F13, 0x7C, "VK_F13"},
    {SDL_SCANCODE_F14, 0x7D, "VK_F14"},
    {SDL_SCANCODE_F15, 0x7E, "VK_F15"},
    {SDL_SCANCODE_F16, 0x7F, "VK_F16"},
    {SDL_SCANCODE_F17, 0x80, "VK_F17"},
    {SDL_SCANCODE_F18, 0x81, "VK_F18"},
    {SDL_SCANCODE_F19, 0x82, "VK_F19"},
    {SDL_SCANCODE_F20, 0x83, "VK_F20"},
    {SDL_SCANCODE_F21, 0x84, "VK_F21"},
    {SDL_SCANCODE_F22, 0x85, "VK_F22"},
    {SDL_SCANCODE_F23, 0x86, "VK_F23"},
    {SDL_SCANCODE_F24, 0x87, "VK_F24"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, "VK_NUMLOCK"},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, "VK_SCROLL"},
    // Browser and media keys.
    {SDL_SCANCODE_AC_BACK, 0xA6, "VK_BROWSER_BACK"},
    {SDL_SCANCODE_AC_FORWARD, 0xA7, "VK_BROWSER_FORWARD"},
    {SDL_SCANCODE_AC_REFRESH, 0xA8, "VK_BROWSER_REFRESH"},
    {SDL_SCANCODE_AC_STOP, 0xA9, "VK_BROWSER_STOP"},
    {SDL_SCANCODE_AC_SEARCH, 0xAA, "VK_BROWSER_SEARCH"},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xAB, "VK_BROWSER_FAVORITES"},
    {SDL_SCANCODE_AC_HOME, 0xAC, "VK_BROWSER_HOME"},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD, "VK_VOLUME_MUTE"},
    {SDL_SCANCODE_MUTE, 0xAD, "VK_VOLUME_MUTE"},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, "VK_VOLUME_DOWN"},
    {SDL_SCANCODE_VOLUMEUP, 0xAF, "VK_VOLUME_UP"},
    {SDL_SCANCODE_AUDIONEXT, 0xB0, "VK_MEDIA_NEXT_TRACK"},
    {SDL_SCANCODE_AUDIOPREV, 0xB1, "VK_MEDIA_PREV_TRACK"},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2, "VK_MEDIA_STOP"},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3, "VK_MEDIA_PLAY_PAUSE"},
    {SDL_SCANCODE_MAIL, 0xB4, "VK_LAUNCH_MAIL"},
    {SDL_SCANCODE_MEDIASELECT, 0xB5, "VK_LAUNCH_MEDIA_SELECT"},
    {SDL_SCANCODE_APP1, 0xB6, "VK_LAUNCH_APP1"},
    {SDL_SCANCODE_APP2, 0xB7, "VK_LAUNCH_APP2"},
    // Punctuation keys by their US position.
    {SDL_SCANCODE_SEMICOLON, 0xBA, "VK_OEM_1"},
    {SDL_SCANCODE_EQUALS, 0xBB, "VK_OEM_PLUS"},
    {SDL_SCANCODE_COMMA, 0xBC, "VK_OEM_COMMA"},
    {SDL_SCANCODE_MINUS, 0xBD, "VK_OEM_MINUS"},
    {SDL_SCANCODE_PERIOD, 0xBE, "VK_OEM_PERIOD"},
    {SDL_SCANCODE_SLASH, 0xBF, "VK_OEM_2"},
    {SDL_SCANCODE_GRAVE, 0xC0, "VK_OEM_3"},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, "VK_OEM_4"},
    {SDL_SCANCODE_BACKSLASH, 0xDC, "VK_OEM_5"},
    {SDL_SCANCODE_NONUSHASH, 0xDC, "VK_OEM_5"},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, "VK_OEM_6"},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, "VK_OEM_7"},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, "VK_OEM_102"},
    {SDL_SCANCODE_CRSEL, 0xF7, "VK_CRSEL"},
    {SDL_SCANCODE_EXSEL, 0xF8, "VK_EXSEL"},
};

// The keypad's second labels, which its keys give while Num Lock is off.
constexpr SVirtualKeyEntry kKeypadNavigation[] = {
    {SDL_SCANCODE_KP_0, 0x2D, "VK_INSERT"},      {SDL_SCANCODE_KP_1, 0x23, "VK_END"},
    {SDL_SCANCODE_KP_2, 0x28, "VK_DOWN"},        {SDL_SCANCODE_KP_3, 0x22, "VK_NEXT"},
    {SDL_SCANCODE_KP_4, 0x25, "VK_LEFT"},        {SDL_SCANCODE_KP_5, 0x0C, "VK_CLEAR"},
    {SDL_SCANCODE_KP_6, 0x27, "VK_RIGHT"},       {SDL_SCANCODE_KP_7, 0x24, "VK_HOME"},
    {SDL_SCANCODE_KP_8, 0x26, "VK_UP"},          {SDL_SCANCODE_KP_9, 0x21, "VK_PRIOR"},
    {SDL_SCANCODE_KP_PERIOD, 0x2E, "VK_DELETE"},
};

// Scan code -> virtual key, built once from a table.
struct SScanMap {
  // Indexed by scan code; 0 means the scan code has no virtual key, so no table entry can use 0 as
  // its code.
  int keys[SDL_NUM_SCANCODES] = {};
  // Fills the array in table order, so a later entry for the same scan code overwrites an earlier
  // one and scan codes outside the table stay 0. Each entry's scan code indexes the array
  // unchecked, so it must be below SDL_NUM_SCANCODES.
  explicit SScanMap(std::span<const SVirtualKeyEntry> table) {
    for (const SVirtualKeyEntry& entry : table) keys[entry.scancode] = entry.virtual_key;
  }
};

}  // namespace

// A read-only view over static storage, so the span stays valid for the whole program.
std::span<const SVirtualKeyEntry> VirtualKeyTable() { return kTable; }

// The Num Lock-off overrides, kept apart from the main table because VirtualKeyFor applies them
// only while Num Lock is off.
std::span<const SVirtualKeyEntry> KeypadNavigationTable() { return kKeypadNavigation; }

// Resolves in three steps: the key code decides letters and digits, so a key gives the letter the
// layout types on it; other keys, and letters on layouts whose key codes fall outside a-z, go by
// scan code through the tables; anything unmapped gives 0.
int VirtualKeyFor(int keycode, int scancode, bool num_lock) {
  // SDL key codes for a-z and 0-9 are contiguous, so the offset from SDLK_a or SDLK_0 picks the
  // upper-case letter or digit: SDLK_c is two past SDLK_a and yields 'C'.
  if (keycode >= SDLK_a && keycode <= SDLK_z) return 'A' + (keycode - SDLK_a);
  // Keypad digits have their own SDLK_KP_ codes outside this range, so they reach the scan tables
  // below and can follow Num Lock.
  if (keycode >= SDLK_0 && keycode <= SDLK_9) return '0' + (keycode - SDLK_0);
  // Guards the array lookups below; an out-of-range scan code maps to nothing.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  // Both maps are function-local statics, built on the first call and shared afterwards; C++ runs
  // that first construction once even if several threads call at the same time.
  static const SScanMap keys(kTable);
  static const SScanMap navigation(kKeypadNavigation);
  // With Num Lock off a keypad key in the navigation table wins: KP_8 gives 0x26, the code named
  // VK_UP, instead of 0x68. Keypad keys missing there, such as KP_PLUS, and every key while Num
  // Lock is on fall through to the main map.
  if (!num_lock && navigation.keys[scancode] != 0) return navigation.keys[scancode];
  return keys.keys[scancode];
}

}  // namespace kavelin
