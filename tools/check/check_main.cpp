// kavelin-check: the script checker for game makers. Prints the parser's warnings, dumps the
// parse result in a fixed text form, or writes the precompiled form of a script.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "script/precompiled_script.h"
#include "script/script_loader.h"

namespace kavelin {
namespace {

constexpr const char* kUsage =
    "usage: kavelin-check [-utf8] FILE...            print warnings; exit 1 when there were any\n"
    "       kavelin-check [-utf8] -blocks FILE       print blocks, labels and warnings\n"
    "       kavelin-check [-utf8] -compile FILE -o OUT  write the precompiled form\n"
    "Without -utf8 scripts are Shift_JIS. tag.ini is read from the current folder.\n"
    "Exit status: 0 clean, 1 warnings, 2 a file could not be read or written, or bad usage.\n";

// Returns true on failure, like Load: true when the file cannot be opened, and otherwise true only
// if badbit is set, because reaching the end of the file while reading it is expected.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad();
}

// A text file is parsed; a precompiled one is read. True on failure, with the reason in error.
bool Load(const std::string& path, int encoding, CScript& script, std::string& error) {
  std::string bytes;
  if (ReadFile(path, bytes)) {
    error = "cannot read the file";
    return true;
  }
  // Precompiled input is recognised by its content, not by its name. Only text scripts need
  // tag.ini, and the reader's own failure flag and error are passed straight back.
  if (IsPrecompiledScript(bytes)) return ReadPrecompiledScript(bytes, script, error);
  // tag.ini is loaded again for each file and lives only for that one parse.
  const std::unique_ptr<CIni> tag_ini = LoadTagIni(encoding);
  script = CScriptLoader::ParseText(bytes, encoding, tag_ini.get());
  return false;
}

// Control bytes and the backslash written as escapes, stepping over multibyte characters so that
// a Shift_JIS trail byte 0x5C stays as it is.
void PutEscaped(std::string& out, const std::string& text, int encoding) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Only single-byte characters are escaped, so the bytes of a multibyte character are copied
    // unchanged. For example, Shift_JIS 0x83 0x5C gives n = 2 and is appended as is rather than
    // turning its 0x5C into a doubled backslash.
    const std::size_t n = CharLength(encoding, p, end);
    if (n == 1) {
      // Escaping tab and newline keeps each block on one line and its columns tab-separated.
      // Control bytes not listed here pass through raw.
      switch (*p) {
        case '\v':
          out += "\\v";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\\':
          out += "\\\\";
          break;
        default:
          out += *p;
      }
    } else {
      out.append(p, n);
    }
    p += n;
  }
}

// Writes one line per block (index, source line, name, then key=value pairs), then one
// "*name<TAB>index" line per label, then the warnings. Attribute and label order follows the
// containers' own iteration order.
std::string FormatBlocks(const CScript& script, int encoding) {
  std::string out;
  for (std::size_t i = 0; i < script.blocks.size(); ++i) {
    const CScriptBlock& block = script.blocks[i];
    out += std::to_string(i);
    out += '\t';
    out += std::to_string(block.GetLine());
    out += '\t';
    PutEscaped(out, block.GetName(), encoding);
    for (const auto& [key, value] : block.GetAttributes()) {
      out += '\t';
      PutEscaped(out, key, encoding);
      out += '=';
      PutEscaped(out, value, encoding);
    }
    out += '\n';
  }
  for (const auto& [name, index] : script.labels) {
    out += '*';
    PutEscaped(out, name, encoding);
    out += '\t';
    out += std::to_string(index);
    out += '\n';
  }
  // Warning text is written as it is, unescaped, unlike names, keys and values.
  for (const std::string& warning : script.warnings) {
    out += "warning\t";
    out += warning;
    out += '\n';
  }
  return out;
}

int Run(int argc, char** argv) {
  int encoding = kEncodingShiftJis;
  bool blocks = false, compile = false;
  std::string output;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-utf8") {
      encoding = kEncodingUtf8;
    } else if (arg == "-blocks") {
      blocks = true;
    } else if (arg == "-compile") {
      compile = true;
    } else if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "kavelin-check: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  // At least one file is needed. -blocks and -compile exclude each other, and each takes exactly
  // one file. -compile needs -o, and -o is refused without -compile.
  if (files.empty() || (blocks && compile) || ((blocks || compile) && files.size() != 1) ||
      (compile && output.empty()) || (!compile && !output.empty())) {
    std::cerr << kUsage;
    return 2;
  }
  SetPathEncoding(encoding);

  if (blocks || compile) {
    CScript script;
    std::string error;
    if (Load(files[0], encoding, script, error)) {
      std::cerr << files[0] << ": " << error << "\n";
      return 2;
    }
    if (blocks) {
      std::cout << FormatBlocks(script, encoding);
      return 0;
    }
    // Compile mode prints warnings but still writes the output; warnings only raise the exit
    // status to 1.
    for (const std::string& warning : script.warnings) std::cout << files[0] << warning << "\n";
    std::ofstream out(output, std::ios::binary);
    const std::string bytes = WritePrecompiledScript(script);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // close() flushes, so this one check catches a failed open as well as a failed write.
    if (!out) {
      std::cerr << output << ": cannot write the file\n";
      return 2;
    }
    return script.warnings.empty() ? 0 : 1;
  }

  // Status 2 sticks once any file fails, and 1 is set only while no failure has been seen. For
  // example, a file with warnings followed by an unreadable file gives 1 then 2, while the reverse
  // order stays at 2.
  int status = 0;
  for (const std::string& file : files) {
    CScript script;
    std::string error;
    if (Load(file, encoding, script, error)) {
      std::cerr << file << ": " << error << "\n";
      status = 2;
      continue;
    }
    for (const std::string& warning : script.warnings) std::cout << file << warning << "\n";
    if (!script.warnings.empty() && status == 0) status = 1;
  }
  return status;
}

}  // namespace
}  // namespace kavelin

int main(int argc, char** argv) { return kavelin::Run(argc, argv); }
