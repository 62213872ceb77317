// Fuzz target of the expression evaluator: any bytes must evaluate without a crash, a hang or
// unbounded recursion. The first byte picks the text encoding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vars/kavelin_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kavelin::CKavelinVariables store;
  store.AddQuote('\'');
  store.SetEncoding(data[0] % 3);
  store.SetInt("n", 2);
  store.SetString("s", "0x10");
  store.PushLocalScope().SetString("text", "abc");
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  store.Compute(text);
  // Evaluate again over whatever names the first pass created.
  store.Compute(text);
  return 0;
}
