// Multibyte rules and iconv-based conversions.
#include "core/encoding.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>

namespace kavelin {

namespace {
// Relaxed order suffices because only the value itself is shared; no other data is published
// through it.
std::atomic<int> g_path_encoding{kEncodingUtf8};
}

int GetPathEncoding() { return g_path_encoding.load(std::memory_order_relaxed); }
void SetPathEncoding(int encoding) { g_path_encoding.store(encoding, std::memory_order_relaxed); }

bool IsLeadByte(int encoding, unsigned char c) {
  switch (encoding) {
    case kEncodingShiftJis: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case kEncodingEucJp: return (c >= 0xA1 && c <= 0xF4) || c == 0x8E;
    // Other codes, UTF-8 included, treat every byte from 0x80 up as a lead byte.
    default: return c >= 0x80;
  }
}

std::size_t CharLength(int encoding, const char* p, const char* end) {
  if (p >= end) return 0;
  const auto c = static_cast<unsigned char>(*p);
  if (!IsLeadByte(encoding, c)) return 1;
  // A two-byte lead in the last byte counts as a length of 1.
  if (encoding != kEncodingUtf8) return end - p >= 2 ? 2 : 1;
  // Leading one bits give the length; only continuation bytes are taken.
  std::size_t want = 0;
  // Example: 0xE3 has three leading one bits, so want is 3; in E3 81 0A the scan stops at 0x0A and
  // returns 2.
  for (unsigned char bit = 0x80; bit && (c & bit); bit >>= 1) ++want;
  std::size_t n = 1;
  while (n < want && p + n < end && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return n;
}

bool ConvertEncoding(const char* from, const char* to, std::string_view in, std::string& out) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return true;
  bool failed = false;
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char buffer[4096];
  while (src_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    // E2BIG only means the 4096-byte buffer filled; its bytes are kept and the loop converts on.
    // Any other error, such as an invalid or cut-off sequence, stops with failure.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      failed = true;
      break;
    }
  }
  if (!failed) {  // flush a pending shift state
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    // Null input asks iconv for the bytes that return a stateful encoding to its initial state.
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, dst - buffer);
  }
  iconv_close(cd);
  return failed;
}

namespace {
std::string ConvertLenient(const char* from, const char* to, std::string_view in) {
  std::string out;
  ConvertEncoding(from, to, in, out);
  return out;
}
}  // namespace

std::string ShiftJisToUtf8(std::string_view sjis) { return ConvertLenient("CP932", "UTF-8", sjis); }
std::string Utf8ToShiftJis(std::string_view utf8) { return ConvertLenient("UTF-8", "CP932", utf8); }

// Code 1 maps to EUC-JP-MS, and any unknown code falls back to UTF-8.
const char* EncodingName(int encoding) {
  switch (encoding) {
    case kEncodingShiftJis: return "CP932";
    case kEncodingEucJp: return "EUC-JP-MS";
    default: return "UTF-8";
  }
}

}  // namespace kavelin
