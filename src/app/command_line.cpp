/*
 * Splits one command line into a map of options and positional items, and joins argv back into
 * such a line. The parser walks the line with one shared index that SkipSpaces and ReadValue
 * advance, each leaving it on the next non-space character; JoinArguments quotes items so a later
 * parse keeps each one whole.
 */
#include "app/command_line.h"

namespace kavelin {

namespace {

void SkipSpaces(std::string_view line, std::size_t& i) {
  while (i < line.size() && line[i] == ' ') ++i;
}

std::string ReadValue(std::string_view line, std::size_t& i) {
  std::string value;
  // Callers call this only while i is inside the line. An unclosed quote takes the rest of the
  // line as the value.
  if (line[i] == '"' || line[i] == '\'') {
    const char quote = line[i++];
    const std::size_t close = line.find(quote, i);
    const std::size_t stop = close == std::string_view::npos ? line.size() : close;
    value = line.substr(i, stop - i);
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    const std::size_t space = line.find(' ', i);
    const std::size_t stop = space == std::string_view::npos ? line.size() : space;
    value = line.substr(i, stop - i);
    i = stop;
  }
  SkipSpaces(line, i);
  return value;
}

}  // namespace

CArgumentMap ParseCommandLine(std::string_view line) {
  CArgumentMap arguments;
  int positional = 0;
  std::size_t i = 0;
  SkipSpaces(line, i);
  while (i < line.size()) {
    if (line[i] == '/' || line[i] == '-') {
      const std::size_t start = ++i;
      while (i < line.size() && line[i] != ' ') ++i;
      const std::string name(line.substr(start, i - start));
      SkipSpaces(line, i);
      // An option followed by the end or by another option gets an empty value, so /x -y sets both
      // x and y to empty.
      if (i >= line.size() || line[i] == '/' || line[i] == '-') {
        arguments[name] = "";
      } else {
        arguments[name] = ReadValue(line, i);
      }
    } else {
      arguments[std::to_string(positional++)] = ReadValue(line, i);
    }
  }
  return arguments;
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int n = 0; n < argc; ++n) {
    const std::string_view item = argv[n];
    if (!line.empty()) line += ' ';
    // An item starting with / is wrapped so the parse reads it as a value, not as an option name.
    const bool wrap = item.find(' ') != std::string_view::npos || (!item.empty() && item[0] == '/');
    if (!wrap) {
      line += item;
      continue;
    }
    // An item holding a double quote is wrapped in single quotes instead.
    const char quote = item.find('"') == std::string_view::npos ? '"' : '\'';
    line += quote;
    line += item;
    line += quote;
  }
  return line;
}

}  // namespace kavelin
