// Fuzz target for the script text parser. Besides surviving any bytes, every parse must keep its
// jumps inside the script and survive a round trip through the precompiled form unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ini.h"
#include "core/number.h"
#include "script/precompiled_script.h"
#include "script/script_loader.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_script_text: %s\n", what);
  std::abort();
}

void Check(const std::string& text, int encoding) {
  kavelin::CIni tag_ini(encoding);
  tag_ini.Parse("[a]\n0=x\n1=y\n");
  const kavelin::CScript script = kavelin::CScriptLoader::ParseText(text, encoding, &tag_ini);
  const auto count = static_cast<std::int32_t>(script.blocks.size());
  const std::string index_key(kavelin::kHiddenIndexKey);
  for (const kavelin::CScriptBlock& block : script.blocks) {
    // Jumps the parser made: if, elseif and loop blocks, and hidden gotos (line 0; a script can
    // write a 0x0B name itself, but its tags always carry a line of 1 or more).
    const std::string& name = block.GetName();
    const bool made = name == "if" || name == "elseif" || name == "loop" ||
                      (name == kavelin::kHiddenGotoName && block.GetLine() == 0);
    if (!made) continue;
    if (!block.HasAttribute(index_key)) Fail("a structure block without its jump target");
    const std::int32_t target = kavelin::ParseLeadingInt(block.GetAttribute(index_key));
    if (target < 0 || target > count) Fail("a jump target outside the script");
  }
  for (const auto& [name, index] : script.labels) {
    if (index < 0 || index > count) Fail("a label outside the script");
  }
  kavelin::CScript back;
  std::string error;
  if (kavelin::ReadPrecompiledScript(kavelin::WritePrecompiledScript(script), back, error)) Fail(error.c_str());
  if (back.blocks != script.blocks || back.labels != script.labels) Fail("the precompiled form differs from the parse");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(text, kavelin::kEncodingShiftJis);
  Check(text, kavelin::kEncodingUtf8);
  return 0;
}
