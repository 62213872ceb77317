// Fuzz target for the precompiled-script reader: any bytes either fail cleanly or give a script
// that the writer reproduces exactly when read again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/precompiled_script.h"

namespace {
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_precompiled_script: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kavelin::CScript script;
  std::string error;
  if (kavelin::ReadPrecompiledScript(bytes, script, error)) {
    if (error.empty()) Fail("a failure without a reason");
    return 0;
  }
  // Every record takes at least 9 bytes, so a success never holds more blocks than that allows.
  if (script.blocks.size() > size / 9) Fail("more blocks than the bytes can hold");
  kavelin::CScript back;
  if (kavelin::ReadPrecompiledScript(kavelin::WritePrecompiledScript(script), back, error)) Fail(error.c_str());
  if (back.blocks != script.blocks || back.labels != script.labels) Fail("the written form reads back differently");
  return 0;
}
