// The console log sink and log line building.
#include "engine/engine_log.h"

#include <algorithm>

#include "core/encoding.h"

namespace kavelin {

void CConsoleLogSink::WriteLine(const std::string& line) {
  const int encoding = GetPathEncoding();
  std::string converted;
  const std::string* text = &line;
  // A failed conversion (true) falls back to the Shift JIS decoder whatever the encoding.
  if (encoding != kEncodingUtf8) {
    // Invalid bytes end the conversion; the readable part is still worth printing.
    if (ConvertEncoding(EncodingName(encoding), "UTF-8", line, converted)) converted = ShiftJisToUtf8(line);
    text = &converted;
  }
  std::fwrite(text->data(), 1, text->size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

std::string BuildLogLine(int encoding, std::size_t depth, std::string_view message) {
  std::string line;
  // The indentation alone is capped at the limit. Depth 6000 gives 10240 spaces and no message.
  const std::size_t indent = std::min(depth * 2, kMaxLogLine);
  line.reserve(std::min(indent + message.size(), kMaxLogLine));
  line.append(indent, ' ');
  if (indent + message.size() <= kMaxLogLine) {
    line.append(message);
    return line;
  }
  // Only whole characters are copied while they fit. A two-byte character starting at byte 10239
  // is dropped, leaving a 10239-byte line.
  const char* p = message.data();
  const char* end = p + message.size();
  while (p < end) {
    const std::size_t length = CharLength(encoding, p, end);
    if (line.size() + length > kMaxLogLine) break;
    line.append(p, length);
    p += length;
  }
  return line;
}

}  // namespace kavelin
