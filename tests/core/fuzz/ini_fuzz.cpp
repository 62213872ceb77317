// Fuzz target: the ini reader under each multibyte rule must never read past its input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so any over-read is caught by the address sanitizer.
  auto copy = std::make_unique<char[]>(size ? size : 1);
  std::copy(data, data + size, copy.get());
  for (int encoding : {kavelin::kEncodingShiftJis, kavelin::kEncodingEucJp, kavelin::kEncodingUtf8}) {
    kavelin::CIni ini(encoding);
    ini.Parse(std::string_view(copy.get(), size));
    (void)ini.GetInt("WINDOWS", "WIDTH", 800);
  }
  return 0;
}
