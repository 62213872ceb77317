// The -input file reader.
#include "input/scripted_input.h"

#include <fstream>
#include <sstream>

#include "core/number.h"

namespace kavelin {

namespace {

// Runs of spaces, tabs and CRs separate words and never yield empty ones. For example, "12
// key\t65 down\r" gives "12", "key", "65", "down".
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Whole-word integer: optional '-' when allowed, then 1-9 digits (so it never saturates).
bool ParseWordInt(std::string_view word, bool allow_negative, int& value) {
  // The sign is stripped only for the checks; ParseLeadingInt still sees the whole word. A lone
  // "-" or "--5" is rejected. Nine digits cap the value at 999,999,999, below INT_MAX.
  std::string_view digits = word;
  if (allow_negative && !digits.empty() && digits[0] == '-') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 9) return false;
  for (char ch : digits)
    if (ch < '0' || ch > '9') return false;
  value = ParseLeadingInt(word);
  return true;
}

// Parses one non-blank line; returns an error text, empty on success.
std::string ParseLine(std::string_view line, SScriptedInput& out) {
  // w[0] exists because the caller skips lines with no character other than space, tab or CR.
  const std::vector<std::string_view> w = SplitWords(line);
  int frame = 0;
  if (!ParseWordInt(w[0], false, frame)) return "bad frame number '" + std::string(w[0]) + "'";
  if (w.size() < 2) return "missing event";
  const std::string_view kind = w[1];
  // Frames are never negative, so the cast keeps the value.
  const auto frame_number = static_cast<std::uint32_t>(frame);
  SWindowEvent event{EWindowEvent::kKeyDown};
  if (kind == "key") {
    int vk = 0;
    if (w.size() != 4) return "expected: FRAME key VK down|up";
    if (!ParseWordInt(w[2], false, vk) || vk > 255) return "bad virtual-key code '" + std::string(w[2]) + "'";
    if (w[3] != "down" && w[3] != "up") return "expected down or up, got '" + std::string(w[3]) + "'";
    event.type = w[3] == "down" ? EWindowEvent::kKeyDown : EWindowEvent::kKeyUp;
    event.key = vk;
    out.frames[frame_number].push_back(event);
  } else if (kind == "click" || kind == "down" || kind == "up") {
    int x = 0, y = 0;
    if (w.size() != 4 && w.size() != 5) return "expected: FRAME " + std::string(kind) + " X Y [left|right]";
    if (!ParseWordInt(w[2], true, x) || !ParseWordInt(w[3], true, y)) return "bad coordinates";
    // 0 is the left button and 1 the right.
    int button = 0;
    if (w.size() == 5) {
      if (w[4] == "right")
        button = 1;
      else if (w[4] != "left")
        return "expected left or right, got '" + std::string(w[4]) + "'";
    }
    event.type = kind == "up" ? EWindowEvent::kMouseUp : EWindowEvent::kMouseDown;
    event.x = x;
    event.y = y;
    event.button = button;
    out.frames[frame_number].push_back(event);
    // The release goes into frame + 1, which cannot overflow given the nine-digit limit. Each
    // check above returns before anything is pushed, so a malformed line adds no events.
    if (kind == "click") {
      event.type = EWindowEvent::kMouseUp;
      out.frames[frame_number + 1].push_back(event);
    }
  } else if (kind == "text") {
    // The rest of the line after one space, as typed (UTF-8, spaces kept).
    const std::size_t start = static_cast<std::size_t>(kind.data() + kind.size() - line.data()) + 1;
    // kind views into line, so this offset skips exactly one separator after the word. For "5 text
    // hi", text is " hi", with the second space kept.
    std::string_view text = start < line.size() ? line.substr(start) : std::string_view();
    // Only a trailing CR is dropped; text made only of spaces is accepted.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) return "expected: FRAME text TEXT";
    event.type = EWindowEvent::kTextInput;
    event.text = std::string(text);
    out.frames[frame_number].push_back(event);
  } else if (kind == "move") {
    int x = 0, y = 0;
    if (w.size() != 4) return "expected: FRAME move X Y";
    if (!ParseWordInt(w[2], true, x) || !ParseWordInt(w[3], true, y)) return "bad coordinates";
    event.type = EWindowEvent::kMouseMove;
    event.x = x;
    event.y = y;
    out.frames[frame_number].push_back(event);
  } else if (kind == "wheel") {
    if (w.size() != 3 || (w[2] != "up" && w[2] != "down")) return "expected: FRAME wheel up|down";
    event.type = EWindowEvent::kWheel;
    // One notch each way, as ±120.
    event.delta = w[2] == "up" ? 120 : -120;
    out.frames[frame_number].push_back(event);
  } else if (kind == "button") {
    // A window button, as the title bar's close, maximize or minimize box sends it.
    if (w.size() != 3) return "expected: FRAME button close|maximize|minimize";
    if (w[2] == "close")
      event.type = EWindowEvent::kClose;
    else if (w[2] == "maximize")
      event.type = EWindowEvent::kMaximized;
    else if (w[2] == "minimize")
      event.type = EWindowEvent::kMinimized;
    else
      return "expected close, maximize or minimize, got '" + std::string(w[2]) + "'";
    out.frames[frame_number].push_back(event);
  } else {
    return "unknown event '" + std::string(kind) + "'";
  }
  return std::string();
}

}  // namespace

SScriptedInput ParseScriptedInput(std::string_view text) {
  SScriptedInput out;
  int line_number = 0;
  while (!text.empty()) {
    // Every line is counted, blank and comment lines included, so reported numbers match the file.
    ++line_number;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    const std::string error = ParseLine(line, out);
    if (!error.empty()) out.errors.push_back("line " + std::to_string(line_number) + ": " + error);
  }
  return out;
}

bool ReadScriptedInputFile(const std::string& path, SScriptedInput& out) {
  // Binary mode keeps CRs, which the splitter and the text case strip themselves.
  std::ifstream in(path, std::ios::binary);
  // On failure out is left untouched.
  if (!in) return true;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return true;
  // Parse errors land in out.errors and do not make this return true.
  out = ParseScriptedInput(buffer.str());
  return false;
}

}  // namespace kavelin
