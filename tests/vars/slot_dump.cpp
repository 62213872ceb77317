// Writes a save slot of a fixed variable store to standard output, for the outside decoder in
// check_slot_stream.py.
#include <cstdio>

#include "persist/serializer.h"
#include "vars/kavelin_variables.h"

int main() {
  kavelin::CKavelinVariables store;
  store.AddQuote('\'');
  for (const char* name : {"s.sys", "g.glob", "t.temp"}) store.SetInt(name, 1);
  store.SetString("zeta", "last");
  store.SetInt("f.n", -12);
  store.SetString("alpha", "a b");
  store.SetString("B", "");
  store.PushLocalScope().SetString("text", "abc");
  store.PushLocalScope().SetInt("inner", 5);
  kavelin::CSerializer out;
  out.Write(1, store);
  const auto bytes = out.Finish();
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
