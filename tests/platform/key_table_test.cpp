// The SDL -> virtual-key table against the classic header's VK_ values, and the window system's own
// key-down table, focus and pointer events from SDL events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/key_table.h"
#include "platform/window_system.h"

namespace kavelin {
namespace {

// The VK_ defines of the mingw-w64 header (installed by the set-up script).
std::map<std::string, int> ReadVirtualKeyDefines() {
  // If the header is missing, the stream fails, the loop never runs and the map stays empty; the
  // VK_RETURN check in the test reports that case.
  std::ifstream in("/usr/share/mingw-w64/include/winuser.h");
  std::map<std::string, int> defines;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string directive, name, value;
    // Skips every line that does not start with three words of the form "#define VK_name value".
    if (!(words >> directive >> name >> value) || directive != "#define" || name.rfind("VK_", 0) != 0) continue;
    std::size_t used = 0;
    // Base 0 lets hexadecimal values with a 0x prefix parse as well as decimal ones; a value is
    // kept only when every character was consumed.
    const int number = std::stoi(value, &used, 0);
    if (used == value.size()) defines.emplace(name, number);
  }
  return defines;
}

TEST(KeyTable, EveryNamedEntryHasTheHeadersValue) {
  const auto defines = ReadVirtualKeyDefines();
  ASSERT_TRUE(defines.count("VK_RETURN")) << "winuser.h is missing or unreadable";
  // Both tables are checked against the header, the keypad navigation entries included.
  std::vector<SVirtualKeyEntry> entries(VirtualKeyTable().begin(), VirtualKeyTable().end());
  entries.insert(entries.end(), KeypadNavigationTable().begin(), KeypadNavigationTable().end());
  for (const SVirtualKeyEntry& entry : entries) {
    if (!entry.name) {
      // Letters and digits have no names: their codes are the characters themselves.
      EXPECT_TRUE((entry.virtual_key >= 'A' && entry.virtual_key <= 'Z') ||
                  (entry.virtual_key >= '0' && entry.virtual_key <= '9'))
          << "scan code " << entry.scancode;
      continue;
    }
    const auto it = defines.find(entry.name);
    ASSERT_NE(it, defines.end()) << entry.name;
    EXPECT_EQ(entry.virtual_key, it->second) << entry.name;
  }
}

TEST(KeyTable, ScanCodesAreListedOncePerTable) {
  // Each table is checked on its own, so the same scan code may appear once in each table.
  // seen[...]++ yields the earlier count, which is 0 the first time a code appears.
  for (const auto& table : {VirtualKeyTable(), KeypadNavigationTable()}) {
    std::map<int, int> seen;
    for (const SVirtualKeyEntry& entry : table) EXPECT_EQ(seen[entry.scancode]++, 0) << entry.scancode;
  }
}

// Letters and digits follow the keycode the layout reports, and anything else falls back to the
// key's position. The Cyrillic letter on the A position gives 'A', and & on the 1 position gives
// '1'. Left and right Shift both give 16. A scan code of -1 or SDL_NUM_SCANCODES, being outside
// the table, gives 0.
TEST(KeyTable, LettersAndDigitsByLayoutTheRestByPosition) {
  struct SCase {
    int keycode;
    int scancode;
    int virtual_key;
  };
  const SCase cases[] = {
      {SDLK_a, SDL_SCANCODE_Q, 'A'},          // a French layout: the key says a
      {SDLK_z, SDL_SCANCODE_Y, 'Z'},          // a German layout
      {0x0444, SDL_SCANCODE_A, 'A'},          // a Cyrillic letter: by position
      {SDLK_AMPERSAND, SDL_SCANCODE_1, '1'},  // the French digit row
      {SDLK_7, SDL_SCANCODE_7, '7'},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},  // either side
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
      {SDLK_RALT, SDL_SCANCODE_RALT, 18},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
      {SDLK_UNKNOWN, SDL_SCANCODE_INTERNATIONAL4, 28},     // henkan
      {SDLK_UNKNOWN, SDL_SCANCODE_INTERNATIONAL5, 29},     // muhenkan
      {SDLK_UNKNOWN, SDL_SCANCODE_INTERNATIONAL3, 220},    // yen
      {SDLK_BACKSLASH, SDL_SCANCODE_INTERNATIONAL1, 226},  // ro
      {SDLK_AT, SDL_SCANCODE_LEFTBRACKET, 219},            // punctuation by position
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
      {SDLK_KP_1, SDL_SCANCODE_KP_1, 97},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
      {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111},
      {SDLK_F1, SDL_SCANCODE_F1, 112},
      {SDLK_F12, SDL_SCANCODE_F12, 123},
      {SDLK_F13, SDL_SCANCODE_F13, 124},
      {SDLK_F24, SDL_SCANCODE_F24, 135},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
      {SDLK_UNKNOWN, -1, 0},
      {SDLK_UNKNOWN, SDL_NUM_SCANCODES, 0},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(VirtualKeyFor(c.keycode, c.scancode), c.virtual_key) << "key " << c.keycode << " scan " << c.scancode;
  }
}

// The third argument is the Num Lock state: with it, keypad 8 gives 104; without it, 38, the
// up-arrow code. Keys with no second meaning give the same code either way.
TEST(KeyTable, KeypadWithoutNumLockGivesCursorKeys) {
  struct SCase {
    int scancode;
    int with_num_lock;
    int without;
  };
  const SCase cases[] = {
      {SDL_SCANCODE_KP_8, 104, 38},
      {SDL_SCANCODE_KP_2, 98, 40},
      {SDL_SCANCODE_KP_5, 101, 12},
      {SDL_SCANCODE_KP_0, 96, 45},
      {SDL_SCANCODE_KP_PERIOD, 110, 46},
      {SDL_SCANCODE_KP_ENTER, 13, 13},  // keys without a second label stay as they are
      {SDL_SCANCODE_KP_PLUS, 107, 107},
      {SDL_SCANCODE_UP, 38, 38},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(VirtualKeyFor(SDLK_UNKNOWN, c.scancode, true), c.with_num_lock) << c.scancode;
    EXPECT_EQ(VirtualKeyFor(SDLK_UNKNOWN, c.scancode, false), c.without) << c.scancode;
  }
}

// Creates a window through the SDL window system, where CreateWindow returning false counts as
// success, then drains whatever the creation queued, so each test sees only the events it pushes.
class SdlWindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = CreateSdlWindowSystem(true);
    ASSERT_NE(system_, nullptr);
    ASSERT_FALSE(system_->CreateWindow({0, 0, 320, 240, false, false}, "keys"));
    Drain();
  }

  std::vector<SWindowEvent> Drain() {
    std::vector<SWindowEvent> events;
    SWindowEvent event{EWindowEvent::kExposed};
    while (system_->PollEvent(event)) {
      // Exposed and restored events are dropped, so the expected strings list only keys, focus and
      // pointer events.
      if (event.type != EWindowEvent::kExposed && event.type != EWindowEvent::kRestored) events.push_back(event);
    }
    return events;
  }

  // Builds a raw SDL key event and puts it on SDL's queue, where the window system's PollEvent
  // reads it.
  static void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode keycode, bool repeat = false,
                      Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = keycode;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void PushWindow(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  // "d16" = key down 16 ("d13+alt" with Alt held), "u16" = key up 16, other events by name.
  static std::string Describe(const std::vector<SWindowEvent>& events) {
    // Each entry ends with a space, so the expected strings end with one as well.
    std::ostringstream out;
    for (const SWindowEvent& e : events) {
      switch (e.type) {
        case EWindowEvent::kKeyDown:
          out << "d" << e.key << (e.alt ? "+alt " : " ");
          break;
        case EWindowEvent::kKeyUp:
          out << "u" << e.key << " ";
          break;
        case EWindowEvent::kFocusGained:
          out << "focus ";
          break;
        case EWindowEvent::kFocusLost:
          out << "blur ";
          break;
        case EWindowEvent::kMouseEnter:
          out << "enter ";
          break;
        case EWindowEvent::kMouseLeave:
          out << "leave ";
          break;
        default:
          out << "other ";
          break;
      }
    }
    return out.str();
  }

  std::unique_ptr<IWindowSystem> system_;
};

TEST_F(SdlWindowEvents, TextInputIsOffAfterStartUp) { EXPECT_FALSE(SDL_IsTextInputActive()); }

// Traced: left Shift down gives d16; right Shift down, the repeat and the left Shift up give
// nothing while 16 is still held; the right Shift up gives u16. Q pressed as a gives d65, and its
// release under q still gives u65. Keypad 8 pressed with Num Lock gives d104 and its release
// without Num Lock gives u104, while a press without Num Lock gives d38 and u38.
TEST_F(SdlWindowEvents, KeyDownTableReportsEachCodeOnce) {
  PushKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  PushKey(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);        // the same code already down
  PushKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);  // auto-repeat
  PushKey(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);       // the right one is still held
  PushKey(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
  PushKey(false, SDL_SCANCODE_A, SDLK_a);  // never went down
  PushKey(true, SDL_SCANCODE_Q, SDLK_a);
  PushKey(false, SDL_SCANCODE_Q, SDLK_q);             // layout switched while held
  PushKey(true, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN);  // no code: nothing
  PushKey(true, SDL_SCANCODE_KP_8, SDLK_KP_8, false, KMOD_NUM);
  PushKey(false, SDL_SCANCODE_KP_8, SDLK_KP_8);  // Num Lock switched off while held
  PushKey(true, SDL_SCANCODE_KP_8, SDLK_KP_8);
  PushKey(false, SDL_SCANCODE_KP_8, SDLK_KP_8);
  PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN, false, KMOD_LALT);
  EXPECT_EQ(Describe(Drain()), "d16 u16 d65 u65 d104 u104 d38 u38 d13+alt ");
}

// Losing focus releases the held codes, 17 and then 65, before the blur event, so A's later real
// release produces nothing.
TEST_F(SdlWindowEvents, FocusLossReleasesHeldKeys) {
  PushKey(true, SDL_SCANCODE_A, SDLK_a);
  PushKey(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL);
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  PushKey(false, SDL_SCANCODE_A, SDLK_a);  // already released
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindow(SDL_WINDOWEVENT_LEAVE);
  PushWindow(SDL_WINDOWEVENT_ENTER);
  EXPECT_EQ(Describe(Drain()), "d65 d17 u17 u65 blur focus leave enter ");
}

// SDL numbers the buttons left 1, middle 2, right 3, X1 4 and X2 5; the window system reports them
// as 0 to 4 with right and middle swapped, and it passes the position through.
TEST_F(SdlWindowEvents, MouseButtonsAreNumberedLeftRightMiddleThenTheSideButtons) {
  for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2}) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.state = SDL_PRESSED;
    e.button.button = button;
    e.button.x = 7;
    e.button.y = 9;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  std::vector<int> buttons;
  for (const SWindowEvent& e : Drain()) {
    if (e.type != EWindowEvent::kMouseDown) continue;
    EXPECT_EQ(e.x, 7);
    EXPECT_EQ(e.y, 9);
    buttons.push_back(e.button);
  }
  EXPECT_EQ(buttons, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace kavelin
