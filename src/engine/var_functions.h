// The text, encoding, hashing, date and file helpers behind the var tag's built-in functions. They
// know nothing of the engine, so they are tested on their own; tags_var.cpp wires them to attributes.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelin {

// "explode": pieces of source split at delimiter; escape is a set of bytes that make the next byte
// literal. A trailing escape is dropped; an empty delimiter yields the whole text as one piece.
std::vector<std::string> ExplodeText(int encoding, std::string_view source, std::string_view delimiter,
                                     std::string_view escape);
// The character-by-character scanner ExplodeText falls back to when the text holds an escape byte
// or the delimiter is longer than one byte; same results for every input.
std::vector<std::string> ExplodeTextScanning(int encoding, std::string_view source, std::string_view delimiter,
                                             std::string_view escape);
// Counts characters by the encoding's rule (under UTF-8 a lead byte's leading one bits give its
// length, whatever the following bytes are), never reading past the end.
std::size_t CountCharacters(int encoding, std::string_view text);
// "substr" mode 1: skip position characters, take length characters.
std::string CharacterSubstring(int encoding, std::string_view text, std::int64_t position, std::int64_t length);
// "&#65;" and "&#x3042;" become UTF-8 (the number read as strtoul reads it, the byte after it
// skipped); code points above U+10FFFF and surrogates become U+FFFD; "&#" without a number stays.
std::string CharacterReferencesToUtf8(std::string_view source);
std::string UrlEncode(std::string_view source);
std::string UrlDecode(std::string_view source);
std::string Base64Encode(std::string_view bytes);
// Empty when the key is shorter than 20 bytes.
std::string HmacSha1Base64(std::string_view key, std::string_view message);

// Encoding names of convert_encoding: "sjis", "euc", "jis", "utf8".
bool IsKnownTextEncoding(std::string_view name);
// From the first 8192 bytes: a BOM, ISO-2022-JP escapes, strict UTF-8 with a multibyte sequence,
// else the better of the Shift_JIS and EUC-JP scores (a tie gives "sjis").
std::string DetectTextEncoding(std::string_view source);
// Unconvertible or invalid bytes become "?" and conversion goes on. Unknown names give the source.
std::string ConvertText(std::string_view from, std::string_view to, std::string_view source);

// "file_update_time": yyyy/yy, MM/M, dd/d, hh/h, mm/m, ss/s filled in at every occurrence.
std::string FormatFileTime(std::string_view format, const std::tm& time);
// CRC-32 (zlib) of a whole stream read through read(buffer, size) until it returns 0.
std::string FormatCrc(std::uint32_t crc, bool zerox, bool caps);

// The engine's random generator: MT19937 seeded with the Unix time on first use; a draw is the
// output modulo 65536.
std::uint32_t RandomDraw();
void SeedRandom(std::uint32_t seed);
// min + draw % (max - min + 1), computed in 64 bits; nullopt when max < min.
std::optional<std::int32_t> RandomInRange(std::int32_t min, std::int32_t max);

// Installed Japanese outline font families and the Japanese default names drawn with them (the
// names the installed-font source accepts), sorted, without duplicates. Linux has no vertical
// ("@") families, so vertical lists nothing.
std::vector<std::string> ListFonts(bool monospace, bool vertical);

}  // namespace kavelin
