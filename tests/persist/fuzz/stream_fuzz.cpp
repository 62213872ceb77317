// Fuzz entry for the stream reader: the first byte picks the form (bit 0), the rest is the stream. Every shape of
// reader the engine uses is run over it: nested objects, containers of objects, maps, an archive-like index.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "../test_objects.h"
#include "persist/serializer.h"

namespace {

using namespace kavelin;
using namespace kavelin::test;

struct CIndexEntry : ISerializable {
  std::string archive;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  void serialize(CSerializer& s) const override {
    s.Write(1, archive);
    s.Write(2, offset);
    s.Write(3, size);
  }
  void deserialize(CSerializer& s) override {
    s.Read(1, archive);
    s.Read(2, offset);
    s.Read(3, size);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool form1 = data[0] & 1;
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;
  {
    CSerializer in(stream, length, form1);
    CRecord record;
    record.deserialize(in);
    CDoubleWrapped wrapped;
    in.Read(20, wrapped);
    if (!in.EnterObject(21)) {
      CNode node;
      node.deserialize(in);
      in.LeaveObject();
    }
  }
  {
    CSerializer in(stream, length, form1);
    CNode node;
    node.deserialize(in);
  }
  {
    CSerializer in(stream, length, form1);
    std::unordered_map<std::string, CIndexEntry> index;
    in.Read(0, index);
    std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> old_index;
    CSerializer again(stream, length, form1);
    again.Read(0, old_index);
  }
  return 0;
}
