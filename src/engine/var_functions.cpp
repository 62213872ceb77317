// The var tag's helpers: explode and character counting by the engine encoding, character
// references, URL and Base64 encoding, HMAC-SHA1, encoding detection and conversion through iconv
// (ISO-2022-JP framed here over CP932), date formats, the random generator and the font list.
#include "engine/var_functions.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

#include "core/encoding.h"
#include "core/sha1.h"
#include "text/installed_fonts.h"

namespace kavelin {

namespace {
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void ReplaceAll(std::string& text, std::string_view token, const std::string& value) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// One character by the engine encoding's rule: a Shift_JIS or EUC-JP lead byte takes the byte after
// it; under UTF-8 a byte with the top bit set takes as many bytes as it has leading one bits,
// whatever those bytes are. A character cut by the end of the text ends there.
std::size_t CharacterLength(int encoding, const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p);
  if (!IsLeadByte(encoding, c)) return 1;
  std::size_t want = 2;
  if (encoding == kEncodingUtf8) {
    want = 0;
    for (unsigned char bit = 0x80; bit != 0 && (c & bit) != 0; bit >>= 1) ++want;
  }
  return std::min<std::size_t>(want, static_cast<std::size_t>(end - p));
}

// Under UTF-8, whether the character rule makes the ASCII byte at q part of a character that
// starts before it. Only a byte of 0xC0 or more within the 7 bytes before q can reach it; the
// answer may be a false "yes" for such a byte that is itself inside a character.
bool MaybeInsideCharacter(const char* from, const char* q) {
  for (const char* p = std::max(from, q - 7); p < q; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0xC0 && p + CharacterLength(kEncodingUtf8, p, q + 1) > q) return true;
  }
  return false;
}

// ---- encodings ----

const char* IconvName(std::string_view name) {
  if (name == "sjis") return "CP932";
  if (name == "euc") return "EUC-JP-MS";
  if (name == "utf8") return "UTF-8";
  return nullptr;
}

int EncodingCode(std::string_view iconv_name) {
  if (iconv_name == "EUC-JP-MS") return kEncodingEucJp;
  if (iconv_name == "UTF-8") return kEncodingUtf8;
  return kEncodingShiftJis;
}

// Whether the bytes form characters of the encoding (they convert to UTF-8).
bool IsValidIn(const char* from, std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* src = const_cast<char*>(bytes.data());
  std::size_t src_left = bytes.size();
  std::array<char, 32> buffer{};
  char* dst = buffer.data();
  std::size_t dst_left = buffer.size();
  const bool valid = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) && src_left == 0;
  iconv_close(cd);
  return valid;
}

// iconv that replaces every input character it cannot take with "?" and goes on.
std::string LossyConvert(const char* from, const char* to, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  const int from_code = EncodingCode(from);
  std::string out;
  std::string buffer(4096, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  while (src_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    const std::size_t result = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer.data(), buffer.size() - dst_left);
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EINVAL) {  // a character cut by the end
      out += '?';
      break;
    }
    // A character the target lacks is skipped whole; an invalid sequence only by its first byte,
    // so that a lead byte followed by an ASCII byte does not take that byte with it.
    std::size_t step = std::min(src_left, CharLength(from_code, src, src + src_left));
    if (step > 1 && !IsValidIn(from, std::string_view(src, step))) step = 1;
    src += step;
    src_left -= step;
    out += '?';
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// ISO-2022-JP over CP932: ESC $ B for two-byte JIS X 0208 rows, ESC ( I for half-width katakana,
// ESC ( B for ASCII; the text ends in ASCII.
std::string ShiftJisToJis(std::string_view sjis) {
  enum { kAscii, kKanji, kKana } mode = kAscii;
  std::string out;
  auto enter = [&](decltype(mode) want, const char* escape) {
    if (mode != want) {
      out += escape;
      mode = want;
    }
  };
  for (std::size_t i = 0; i < sjis.size();) {
    const auto c = static_cast<unsigned char>(sjis[i]);
    if (c < 0x80) {
      enter(kAscii, "\x1b(B");
      out += static_cast<char>(c);
      ++i;
    } else if (c >= 0xA1 && c <= 0xDF) {
      enter(kKana, "\x1b(I");
      out += static_cast<char>(c - 0x80);
      ++i;
    } else if (IsLeadByte(kEncodingShiftJis, c) && i + 1 < sjis.size()) {
      unsigned s1 = c;
      const auto s2 = static_cast<unsigned char>(sjis[i + 1]);
      i += 2;
      if (s1 >= 0xE0) s1 -= 0x40;
      unsigned j1 = (s1 - 0x81) * 2 + 0x21;
      unsigned j2;
      if (s2 >= 0x9F) {
        ++j1;
        j2 = s2 - 0x9F + 0x21;
      } else {
        j2 = s2 - 0x40 + 0x21 - (s2 >= 0x80 ? 1 : 0);
      }
      if (j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) {  // user-defined and IBM rows have no JIS code
        enter(kAscii, "\x1b(B");
        out += '?';
      } else {
        enter(kKanji, "\x1b$B");
        out += static_cast<char>(j1);
        out += static_cast<char>(j2);
      }
    } else {
      enter(kAscii, "\x1b(B");
      out += '?';
      ++i;
    }
  }
  enter(kAscii, "\x1b(B");
  return out;
}

std::string JisToShiftJis(std::string_view jis) {
  enum { kAscii, kKanji, kKana } mode = kAscii;
  std::string out;
  for (std::size_t i = 0; i < jis.size();) {
    if (jis[i] == '\x1b' && i + 2 < jis.size()) {
      const std::string_view escape = jis.substr(i + 1, 2);
      if (escape == "$B" || escape == "$@") {
        mode = kKanji;
      } else if (escape == "(B" || escape == "(J") {
        mode = kAscii;
      } else if (escape == "(I") {
        mode = kKana;
      } else {
        out += '?';
        ++i;
        continue;
      }
      i += 3;
      continue;
    }
    const auto c = static_cast<unsigned char>(jis[i]);
    if (mode == kKanji && c >= 0x21 && c <= 0x7E) {
      if (i + 1 >= jis.size()) {
        out += '?';
        break;
      }
      const unsigned j1 = c;
      const auto j2 = static_cast<unsigned char>(jis[i + 1]);
      i += 2;
      if (j2 < 0x21 || j2 > 0x7E) {
        out += '?';
        continue;
      }
      const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
      const unsigned s2 = j2 + ((j1 & 1) ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E);
      out += static_cast<char>(s1);
      out += static_cast<char>(s2);
    } else if (mode == kKana && c >= 0x21 && c <= 0x5F) {
      out += static_cast<char>(c + 0x80);
      ++i;
    } else {
      out += c < 0x80 ? static_cast<char>(c) : '?';
      ++i;
    }
  }
  return out;
}

// Strictly valid UTF-8; multibyte is set when a sequence of 2 or more bytes occurs. A sequence
// cut by a truncated sample's end does not count against it.
bool IsStrictUtf8(std::string_view text, bool truncated, bool& multibyte) {
  multibyte = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return truncated;
    for (std::size_t k = 1; k < length; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      code = (code << 6) | (t & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    multibyte = true;
    i += length;
  }
  return true;
}

// Valid multibyte characters minus twice the invalid bytes.
long ShiftJisScore(std::string_view text) {
  long score = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
      ++i;
    } else if (IsLeadByte(kEncodingShiftJis, c) && i + 1 < text.size()) {
      const auto t = static_cast<unsigned char>(text[i + 1]);
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
        ++score;
        i += 2;
      } else {
        score -= 2;
        ++i;
      }
    } else {
      if (i + 1 < text.size()) score -= 2;
      ++i;
    }
  }
  return score;
}

long EucScore(std::string_view text) {
  long score = 0;
  auto high = [](unsigned char t) { return t >= 0xA1 && t <= 0xFE; };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t left = text.size() - i;
    if (c < 0x80) {
      ++i;
    } else if (high(c) && left >= 2 && high(static_cast<unsigned char>(text[i + 1]))) {
      ++score;
      i += 2;
    } else if (c == 0x8E && left >= 2 && static_cast<unsigned char>(text[i + 1]) >= 0xA1 &&
               static_cast<unsigned char>(text[i + 1]) <= 0xDF) {
      ++score;
      i += 2;
    } else if (c == 0x8F && left >= 3 && high(static_cast<unsigned char>(text[i + 1])) &&
               high(static_cast<unsigned char>(text[i + 2]))) {
      ++score;
      i += 3;
    } else {
      if (left > 2) score -= 2;
      ++i;
    }
  }
  return score;
}

std::mutex random_mutex;
std::mt19937& RandomEngine() {
  static std::mt19937 engine(static_cast<std::uint32_t>(std::time(nullptr)));
  return engine;
}
}  // namespace

std::vector<std::string> ExplodeText(int encoding, std::string_view source, std::string_view delimiter,
                                     std::string_view escape) {
  // The common case: a one-byte delimiter and no escape byte anywhere in the text. Pieces are then
  // cut between delimiter bytes that start a character, without building them byte by byte.
  if (source.empty()) return {std::string()};
  const bool escaped = std::any_of(escape.begin(), escape.end(), [source](char e) {
    return std::memchr(source.data(), e, source.size()) != nullptr;
  });
  if (delimiter.size() != 1 || escaped) return ExplodeTextScanning(encoding, source, delimiter, escape);
  const char mark = delimiter[0];
  std::vector<std::string> pieces;
  const char* start = source.data();
  const char* const end = start + source.size();
  if (encoding == kEncodingUtf8 && static_cast<unsigned char>(mark) < 0x80) {
    // In well-formed UTF-8 an ASCII byte never sits inside a character. A lead byte followed by
    // fewer continuation bytes than it announces still takes the bytes after it, so a delimiter
    // that such a byte may reach sends the text to the scanner.
    while (const void* hit = std::memchr(start, mark, static_cast<std::size_t>(end - start))) {
      const char* at = static_cast<const char*>(hit);
      if (MaybeInsideCharacter(start, at)) return ExplodeTextScanning(encoding, source, delimiter, escape);
      pieces.emplace_back(start, at);
      start = at + 1;
    }
  } else {
    // Elsewhere the delimiter byte may sit inside a character (a Shift_JIS trail byte, a UTF-8
    // sequence): step by characters.
    for (const char* p = start; p < end;) {
      if (*p == mark) {
        pieces.emplace_back(start, p);
        start = ++p;
      } else {
        p += CharacterLength(encoding, p, end);
      }
    }
  }
  pieces.emplace_back(start, end);
  return pieces;
}

std::vector<std::string> ExplodeTextScanning(int encoding, std::string_view source, std::string_view delimiter,
                                             std::string_view escape) {
  std::array<bool, 256> is_escape{};
  for (const char e : escape) is_escape[static_cast<unsigned char>(e)] = true;
  std::vector<std::string> pieces(1);
  const char* const begin = source.data();
  const char* const end = begin + source.size();
  const std::size_t size = source.size();
  // Bytes from run up to the scan position belong to the current piece and are appended in one go.
  std::size_t run = 0;
  auto flush = [&](std::size_t upto) { pieces.back().append(begin + run, upto - run); };
  std::size_t i = 0;
  while (i < size) {
    if (is_escape[static_cast<unsigned char>(source[i])]) {
      flush(i);
      run = ++i;
      if (i >= size) break;                            // a trailing escape escapes nothing
      if (source[i] == '\n') continue;                 // an escaped line feed is read as an ordinary byte
      i += CharacterLength(encoding, begin + i, end);  // the escaped character is taken whole
      continue;
    }
    if (!delimiter.empty()) {
      // A delimiter cut by the end of the text still counts as found there.
      const std::size_t available = std::min(delimiter.size(), size - i);
      if (source.compare(i, available, delimiter.substr(0, available)) == 0) {
        flush(i);
        pieces.emplace_back();
        i += available;
        run = i;
        continue;
      }
    }
    i += CharacterLength(encoding, begin + i, end);
  }
  if (run < size) flush(size);
  return pieces;
}

std::size_t CountCharacters(int encoding, std::string_view text) {
  std::size_t count = 0;
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p < end; p += CharacterLength(encoding, p, end)) ++count;
  return count;
}

std::string CharacterSubstring(int encoding, std::string_view text, std::int64_t position, std::int64_t length) {
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  for (std::int64_t k = 0; k < position && p < end; ++k) p += CharacterLength(encoding, p, end);
  const char* const first = p;
  for (std::int64_t k = 0; k < length && p < end; ++k) p += CharacterLength(encoding, p, end);
  return std::string(first, p);
}

std::string CharacterReferencesToUtf8(std::string_view source) {
  std::string out;
  const std::size_t size = source.size();
  for (std::size_t i = 0; i < size;) {
    if (source[i] != '&' || i + 1 >= size || source[i + 1] != '#') {
      out += source[i++];
      continue;
    }
    // The number is read as strtoul reads it: white space, a sign, and for hexadecimal an optional
    // 0x before the digits.
    std::size_t j = i + 2;
    const bool hex = j < size && (source[j] == 'x' || source[j] == 'X');
    if (hex) ++j;
    auto is_digit = [hex](char c) { return hex ? IsHexDigit(c) : (c >= '0' && c <= '9'); };
    while (j < size && (source[j] == ' ' || (source[j] >= '\t' && source[j] <= '\r'))) ++j;
    const bool negative = j < size && source[j] == '-';
    if (j < size && (source[j] == '-' || source[j] == '+')) ++j;
    if (hex && j + 2 < size && source[j] == '0' && (source[j + 1] == 'x' || source[j + 1] == 'X') &&
        IsHexDigit(source[j + 2])) {
      j += 2;
    }
    std::uint64_t value = 0;
    const std::size_t digits_start = j;
    for (; j < size && is_digit(source[j]); ++j) {
      value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + HexValue(source[j]), 0x110000);
    }
    if (j == digits_start) {  // no number: the text is kept as written
      out += source[i++];
      continue;
    }
    // A negative number wraps to a value far above the last code point.
    AppendUtf8(out, negative && value != 0 ? 0x110000 : static_cast<std::uint32_t>(value));
    if (j < size) ++j;  // the ";" (or whatever ends the number)
    i = j;
  }
  return out;
}

std::string UrlEncode(std::string_view source) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : source) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UrlDecode(std::string_view source) {
  std::string out;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < source.size()) {
      int value = 0;
      for (std::size_t k = 1; k <= 2 && IsHexDigit(source[i + k]); ++k) value = value * 16 + HexValue(source[i + k]);
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string HmacSha1Base64(std::string_view key, std::string_view message) {
  if (key.size() < 20) return std::string();
  constexpr std::size_t kBlock = 64;
  std::string block_key;
  if (key.size() > kBlock) {
    const auto digest = Sha1(key);
    block_key.assign(digest.begin(), digest.end());
  } else {
    block_key = std::string(key);
  }
  block_key.resize(kBlock, '\0');
  std::string inner(kBlock, '\0'), outer(kBlock, '\0');
  for (std::size_t k = 0; k < kBlock; ++k) {
    inner[k] = static_cast<char>(block_key[k] ^ 0x36);
    outer[k] = static_cast<char>(block_key[k] ^ 0x5C);
  }
  inner.append(message);
  const auto inner_digest = Sha1(inner);
  outer.append(inner_digest.begin(), inner_digest.end());
  const auto digest = Sha1(outer);
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

bool IsKnownTextEncoding(std::string_view name) {
  return name == "sjis" || name == "euc" || name == "jis" || name == "utf8";
}

std::string DetectTextEncoding(std::string_view source) {
  constexpr std::size_t kSample = 8192;
  const bool truncated = source.size() > kSample;
  const std::string_view sample = source.substr(0, kSample);
  if (sample.substr(0, 3) == "\xEF\xBB\xBF") return "utf8";
  if (sample.find("\x1b$B") != std::string_view::npos || sample.find("\x1b$@") != std::string_view::npos ||
      sample.find("\x1b(J") != std::string_view::npos) {
    return "jis";
  }
  bool multibyte = false;
  if (IsStrictUtf8(sample, truncated, multibyte) && multibyte) return "utf8";
  return EucScore(sample) > ShiftJisScore(sample) ? "euc" : "sjis";
}

std::string ConvertText(std::string_view from, std::string_view to, std::string_view source) {
  if (!IsKnownTextEncoding(to)) return std::string(source);
  std::string_view real_from = IsKnownTextEncoding(from) ? from : std::string_view();
  std::string detected;
  if (real_from.empty()) {
    detected = DetectTextEncoding(source);
    real_from = detected;
  }
  // Even between equal encodings the text goes through the converter, so invalid bytes become "?".
  if (real_from == "jis") {
    const std::string sjis = JisToShiftJis(source);
    if (to == "jis") return ShiftJisToJis(sjis);
    return to == "sjis" ? sjis : LossyConvert("CP932", IconvName(to), sjis);
  }
  if (to == "jis") {
    const std::string sjis =
        real_from == "sjis" ? std::string(source) : LossyConvert(IconvName(real_from), "CP932", source);
    return ShiftJisToJis(sjis);
  }
  return LossyConvert(IconvName(real_from), IconvName(to), source);
}

std::string FormatFileTime(std::string_view format, const std::tm& time) {
  std::string text(format.empty() ? std::string_view("yyyy/MM/dd hh:mm:ss") : format);
  const int year = time.tm_year + 1900;
  auto fill = [&text](std::string_view two, std::string_view one, const std::string& long_form,
                      const std::string& short_form) {
    if (text.find(two) != std::string::npos) {
      ReplaceAll(text, two, long_form);
    } else {
      ReplaceAll(text, one, short_form);
    }
  };
  std::string year_text = std::to_string(year);
  if (year_text.size() < 4) year_text.insert(std::string::size_type{0}, 4 - year_text.size(), '0');
  if (text.find("yyyy") != std::string::npos) {
    ReplaceAll(text, "yyyy", year_text);
  } else {
    ReplaceAll(text, "yy", TwoDigits(year % 100));
  }
  fill("MM", "M", TwoDigits(time.tm_mon + 1), std::to_string(time.tm_mon + 1));
  fill("dd", "d", TwoDigits(time.tm_mday), std::to_string(time.tm_mday));
  fill("hh", "h", TwoDigits(time.tm_hour), std::to_string(time.tm_hour));
  fill("mm", "m", TwoDigits(time.tm_min), std::to_string(time.tm_min));
  fill("ss", "s", TwoDigits(time.tm_sec), std::to_string(time.tm_sec));
  return text;
}

std::string FormatCrc(std::uint32_t crc, bool zerox, bool caps) {
  const char* digits = caps ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  do {
    hex.insert(hex.begin(), digits[crc & 15]);
    crc >>= 4;
  } while (crc != 0);
  return zerox ? "0x" + hex : hex;
}

std::uint32_t RandomDraw() {
  std::lock_guard<std::mutex> lock(random_mutex);
  return RandomEngine()() % 65536;
}

void SeedRandom(std::uint32_t seed) {
  std::lock_guard<std::mutex> lock(random_mutex);
  RandomEngine().seed(seed);
}

std::optional<std::int32_t> RandomInRange(std::int32_t min, std::int32_t max) {
  if (max < min) return std::nullopt;
  const std::int64_t span = static_cast<std::int64_t>(max) - min + 1;
  return static_cast<std::int32_t>(min + static_cast<std::int64_t>(RandomDraw()) % span);
}

std::vector<std::string> ListFonts(bool monospace, bool vertical) {
  // The same list the installed-font source accepts names from.
  if (vertical) return {};
  return ListInstalledFonts(monospace);
}

}  // namespace kavelin
