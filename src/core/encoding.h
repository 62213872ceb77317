// Text encodings: the process-wide path encoding, the multibyte rules that every byte scanner
// shares, and conversions between the encodings through iconv.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavelin {

// Encoding codes used for file names and game text.
inline constexpr int kEncodingShiftJis = 0;
inline constexpr int kEncodingEucJp = 1;
inline constexpr int kEncodingUtf8 = 2;

// The process-wide path encoding. Start-up sets it to UTF-8 and then to the game's charset.
int GetPathEncoding();
void SetPathEncoding(int encoding);

// True when the byte starts a character of more than one byte under the encoding's rule.
bool IsLeadByte(int encoding, unsigned char c);

// Length in bytes of the character that starts at p, at least 1 and never past end.
// Under UTF-8 only continuation bytes (10xxxxxx) count as trailing bytes, so a broken
// sequence never swallows a following line feed or separator. A character cut by end
// is shortened to what is there.
std::size_t CharLength(int encoding, const char* p, const char* end);

// Converts text between iconv encoding names ("CP932", "UTF-8", "EUC-JP-MS", "UTF-16LE").
// Returns true on failure (an invalid or unconvertible sequence); out is then unspecified.
bool ConvertEncoding(const char* from, const char* to, std::string_view in, std::string& out);

// Shift_JIS (code page 932) <-> UTF-8. Invalid input yields what could be converted before it.
std::string ShiftJisToUtf8(std::string_view sjis);
std::string Utf8ToShiftJis(std::string_view utf8);

// iconv name of an encoding code.
const char* EncodingName(int encoding);

}  // namespace kavelin
