// Helpers of the text tests: the oracle script runner and a glyph record printer.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"
#include "text/font.h"

namespace kavelin::test {

// Runs a command and returns its standard output.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A glyph record in the oracle's words: "ADVANCE CELL LEFT TOP WIDTH ROWS HEX", or "fail".
inline std::string DescribeGlyph(CFont& font, std::uint32_t code) {
  SGlyph glyph;
  if (font.renderGlyph(code, glyph)) return "fail";
  std::ostringstream out;
  out << glyph.advance << ' ' << glyph.cellHeight << ' ' << glyph.left << ' ' << glyph.top << ' ' << glyph.width << ' '
      << glyph.rows << ' ';
  static const char* digits = "0123456789abcdef";
  for (int y = 0; y < glyph.rows; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      const std::uint8_t v = glyph.bitmap[y * glyph.pitch + x * glyph.bytesPerPixel];
      out << digits[v >> 4] << digits[v & 15];
    }
  }
  return out.str();
}

// The oracle's output as "metrics" and code -> record lines.
struct SOracle {
  std::string metrics;
  std::map<std::uint32_t, std::string> glyphs;
};

inline SOracle RunOracle(const std::string& arguments) {
  const std::string out = RunCommand("/usr/bin/python3 " KAVELIN_TEST_DIR "/freetype_oracle.py " + arguments + " 2>&1");
  SOracle oracle;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("metrics ", 0) == 0) oracle.metrics = line.substr(8);
    if (line.rfind("glyph ", 0) == 0) {
      std::istringstream fields(line.substr(6));
      std::uint32_t code = 0;
      fields >> code;
      std::string rest;
      std::getline(fields, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      // An empty bitmap leaves a trailing space in both forms.
      oracle.glyphs[code] = rest;
    }
  }
  if (oracle.metrics.empty()) oracle.metrics = "oracle failed: " + out;
  return oracle;
}

inline std::string DescribeMetrics(const CFont& font) {
  std::ostringstream out;
  out << font.getStrikeoutThickness() << ' ' << font.getStrikeoutOffset() << ' ' << font.getUnderlineThickness() << ' '
      << font.getUnderlineOffset();
  return out.str();
}

}  // namespace kavelin::test
